// The page's worker: it owns the core (the WebAssembly module) and runs the
// page's commands on it one at a time, so the page stays responsive through
// a long compute. The build puts the module's loader (createOvalisModule)
// and common.js in front of this file.
'use strict';

const TEXT_KINDS = ['report', 'heading', 'status', 'dataLabel', 'dataSummary', 'error', 'dot', 'plotOptions',
    'referenceLabel'];
const STATE_KINDS = ['gauge', 'enabled', 'referenceVisible', 'scalingMark', 'projectionMark', 'decimalMark',
    'closePlot', 'outOfMemory', 'dotPixel'];
const WORK_FOLDER = '/work';
const SETTINGS_FILE = '/settings/Ovalis.ini';

let core = null;
let fontContext = null;
const measured = new Map();
const waiting = [];

function post(message, transfer) {
    self.postMessage(message, transfer || []);
}

// Called by the core (web/shell/WebShell.cpp).
self.ovalisHooks = {
    text(kind, bytes) {
        post({ type: TEXT_KINDS[kind], bytes }, [bytes.buffer]);
    },
    state(kind, a, b) {
        post({ type: STATE_KINDS[kind], a, b });
    },
    measure(bytes, points) {
        const text = ovalisCommon.decodeText(bytes);
        const key = `${points} ${text}`;
        let size = measured.get(key);
        if (!size) {
            if (!fontContext && typeof OffscreenCanvas === 'function')
                fontContext = new OffscreenCanvas(1, 1).getContext('2d');
            if (fontContext) {
                const m = ovalisCommon.textMetrics(fontContext, text, points);
                size = [m.width, m.height];
            } else {
                const pixels = (points * 96) / 72;
                size = [Math.round(text.length * pixels * 0.55), Math.round(pixels * 1.15)];
            }
            measured.set(key, size);
        }
        return size;
    },
    plot(ops, texts, ends, width, height) {
        post({ type: 'plot', ops, texts, ends, width, height }, [ops.buffer, texts.buffer, ends.buffer]);
    },
};

function call(name, ...args) {
    core.ccall(name, null, args.map((a) => (typeof a === 'string' ? 'string' : 'number')), args);
}

// The settings file, for the page to keep until the next visit.
function sendSettings() {
    if (core.FS.analyzePath(SETTINGS_FILE).exists)
        post({ type: 'settings', bytes: core.FS.readFile(SETTINGS_FILE) });
}

// A name of the work folder from what the page was given: no folders.
function plainName(name) {
    const base = String(name).split(/[\\/]/).pop();
    return base && base !== '.' && base !== '..' ? base : 'data';
}

const commands = {
    open({ role, form, files }) {
        const names = files.map((f) => plainName(f.name));
        try {
            files.forEach((f, k) => core.FS.writeFile(names[k], new Uint8Array(f.bytes)));
            if (role === 'reference')
                call('ovalis_open_reference', names[0], form || '');
            else
                call('ovalis_open_data', names.join('\n'), form || '');
        } finally {
            for (const name of new Set(names))
                if (core.FS.analyzePath(name).exists)
                    core.FS.unlink(name);
        }
    },
    toggleReference() {
        call('ovalis_toggle_reference_mode');
    },
    scaling({ value }) {
        call('ovalis_select_scaling', value);
    },
    projection({ value }) {
        call('ovalis_select_projection', value);
    },
    decimal({ value }) {
        call('ovalis_select_decimal', value.charCodeAt(0));
    },
    compute() {
        call('ovalis_compute');
    },
    cancelled({ what }) {
        call('ovalis_report_cancelled', what);
    },
    save({ command, name }) {
        const file = plainName(name);
        call('ovalis_save', command, file);
        if (core.FS.analyzePath(file).exists) {
            const bytes = core.FS.readFile(file);
            core.FS.unlink(file);
            post({ type: 'file', name: file, bytes }, [bytes.buffer]);
        }
    },
    plotOptions({ values }) {
        for (const [key, value] of Object.entries(values))
            call('ovalis_set_plot_option', key, String(value));
        sendSettings();
    },
    plotDefaults() {
        call('ovalis_plot_defaults');
        sendSettings();
    },
    draw({ width, height, equalScales, toReference }) {
        call('ovalis_draw', width, height, equalScales ? 1 : 0, toReference ? 1 : 0);
    },
    dotAt({ x, y }) {
        call('ovalis_describe_dot', x, y);
    },
    stepDot({ step }) {
        call('ovalis_step_dot', step);
    },
    header() {
        call('ovalis_report_header');
    },
};

function run(message) {
    try {
        commands[message.op](message);
        post({ type: 'done', id: message.id });
    } catch (error) {
        // The module stopped (a trap, memory the browser refused): it cannot
        // go on, and the page starts a new worker.
        post({ type: 'crashed', id: message.id, message: String((error && error.message) || error) });
        self.close();
    }
}

// A made-up data set of 300 wings of 12 landmarks, computed once out of
// sight (ovalis_warm_up) before the page's first command.
function warmUp() {
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) - 0.5;
    const mean = Array.from({ length: 12 }, (_, k) => [Math.cos(k / 2), Math.sin(k / 2)]);
    const lines = [];
    for (let i = 1; i <= 300; ++i) {
        lines.push('LM=12');
        for (const [x, y] of mean)
            lines.push(`${(x + 0.05 * random()).toFixed(5)} ${(y + 0.05 * random()).toFixed(5)}`);
        lines.push(`ID=W${i}`);
    }
    const file = '/settings/warm-up.lmk';
    core.FS.writeFile(file, lines.join('\r\n') + '\r\n');
    call('ovalis_warm_up', file);
    core.FS.unlink(file);
}

async function start({ module, settings }) {
    core = await createOvalisModule({
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
            return {};
        },
        print() {},
        printErr() {},
    });
    core.FS.mkdir(WORK_FOLDER);
    core.FS.mkdir('/settings');
    core.FS.chdir(WORK_FOLDER);
    if (settings)
        core.FS.writeFile(SETTINGS_FILE, new Uint8Array(settings));
    call('ovalis_start', SETTINGS_FILE);
    warmUp();
    post({ type: 'ready' });
    for (const message of waiting.splice(0))
        run(message);
}

self.onmessage = (event) => {
    const message = event.data;
    if (message.op === 'start') {
        start(message).catch((error) =>
            post({ type: 'crashed', message: String((error && error.message) || error) }));
    } else if (!core) {
        waiting.push(message);
    } else {
        run(message);
    }
};
