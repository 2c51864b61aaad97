// The page: it reads files, shows the options and the results, and posts
// every command to the worker, which runs the core. It computes nothing.
'use strict';

(() => {
    const $ = (id) => document.getElementById(id);

    // The workspace's commands, in the core's order (WorkspaceCommand).
    const COMMAND = { compute: 0, viewPlot: 1 };
    const SAVES = {
        2: { stem: 'aligned', types: ['.kmx', '.lmk', '.m'] },
        3: { stem: 'centroid-sizes', types: ['.kmx', '.m', '.csv'] },
        4: { stem: 'consensus', types: ['.kmx', '.lmk', '.m'] },
        5: { stem: 'procrustes-distances', types: ['.kmx', '.m', '.csv'] },
        6: { stem: 'tangent-distances', types: ['.kmx', '.m', '.csv'] },
        7: { stem: 'procrustes-to-reference', types: ['.kmx', '.m', '.csv'] },
        8: { stem: 'tangent-to-reference', types: ['.kmx', '.m', '.csv'] },
    };
    const TYPE_NAMES = { '.kmx': 'Matrix file (.kmx)', '.lmk': 'Landmark file (.lmk)', '.m': 'MATLAB file (.m)',
        '.csv': 'CSV file (.csv)' };
    const SETTINGS_KEY = 'ovalis-settings';
    const OUT_OF_MEMORY_HINT = 'The data set needs more memory than this browser gives the page.';

    let wasmModule = null;
    let workerUrl = null;
    let worker = null;
    let workerStarted = false;   // the worker has its module and runs commands
    let nextId = 1;
    const pending = new Map();   // commands sent and not done: id -> message
    // A new worker is brought to the state before the command that ended
    // the last one; its report lines and errors are not shown again.
    // cancelled: what the user cancelled ('Computation'), for the report line
    // the new worker writes once restored.
    const restore = { active: false, ready: false, sent: false, until: 0, cancelled: null };
    let lastStatus = '';
    let beforeCommand = null;    // what Cancel returns to
    let reading = false;         // a chosen file is being read into memory
    const enabled = {};          // the workspace's commands that are enabled
    const CANCELLABLE = new Set(['open', 'compute', 'draw']);

    // What the worker needs to reach the present state again: the data and
    // reference files and the option choices, each the last one done.
    const inputs = { referenceToggles: 0, scaling: null, projection: null, decimal: null, data: null, reference: null };

    // The report, each line as the core wrote it (its bytes) and as shown.
    const report = [];
    let plotPicture = null;
    let plotShown = false;
    let settings = loadSettings();
    let plotOptions = {};
    let exampleFiles = [];

    // ---- the worker ---------------------------------------------------------------------

    function send(message, transfer) {
        message.id = nextId++;
        pending.set(message.id, message);
        worker.postMessage(message, transfer || []);
        updateBusy();
        return message.id;
    }

    function startWorker() {
        workerStarted = false;
        worker = new Worker(workerUrl);
        worker.onmessage = (event) => receive(event.data);
        worker.onerror = (event) => {
            event.preventDefault();
            crashed(event.message || 'the worker stopped');
        };
        worker.postMessage({ op: 'start', module: wasmModule, settings: settings ? settings.slice().buffer : null });
    }

    // Ends the worker and starts another at the state before the command
    // that was running: the same data, reference and options.
    function restart() {
        worker.terminate();
        pending.clear();
        const before = beforeCommand;
        beforeCommand = null;
        if (before)
            truncateReport(before.reportLength);
        closePlot();
        $('gauge').hidden = true;
        Object.assign(restore, { active: true, ready: false, sent: false, until: 0 });
        startWorker();
        $('status').textContent = 'Restoring the data...';
        const replay = [];
        for (let k = 0; k < inputs.referenceToggles % 2; ++k)
            replay.push({ op: 'toggleReference' });
        if (inputs.scaling !== null)
            replay.push({ op: 'scaling', value: inputs.scaling });
        if (inputs.projection !== null)
            replay.push({ op: 'projection', value: inputs.projection });
        if (inputs.decimal !== null)
            replay.push({ op: 'decimal', value: inputs.decimal });
        const opened = [inputs.data, inputs.reference].filter(Boolean);
        Promise.all(opened.map((o) => Promise.all(o.blobs.map((b) => b.arrayBuffer())))).then((buffers) => {
            for (const message of replay)
                restore.until = send(message);
            opened.forEach((o, k) => {
                const files = o.blobs.map((b, j) => ({ name: b.name, bytes: buffers[k][j] }));
                const message = { op: 'open', role: o.role, form: o.form, files };
                restore.until = send(message, buffers[k]);
                message.blobs = o.blobs;
            });
        }, (error) => {
            showError(`The data file cannot be read again: ${error.message}`);
        }).finally(() => {
            restore.sent = true;
            finishRestore();
        });
    }

    // Once the new worker has started and done everything replayed.
    function finishRestore() {
        if (!restore.active || !restore.ready || !restore.sent || pending.has(restore.until))
            return;
        restore.active = false;
        $('status').textContent = lastStatus;
        if (restore.cancelled) {
            send({ op: 'cancelled', what: restore.cancelled });
            restore.cancelled = null;
        }
        updateBusy();
    }

    // A worker that stopped part-way is replaced; one that could not even
    // start is not tried again, as the next would fail the same way.
    function crashed(message) {
        if (!workerStarted) {
            worker.terminate();
            pending.clear();
            restore.active = false;
            $('status').textContent = 'The program could not be started.';
            showError(`The program could not be started: ${message}`);
            updateBusy();
            return;
        }
        showError(`The computation stopped: ${message}`);
        restart();
    }

    // A command's effect on the inputs, once it is done.
    function remember(message) {
        switch (message.op) {
        case 'toggleReference': inputs.referenceToggles += 1; break;
        case 'scaling': inputs.scaling = message.value; break;
        case 'projection': inputs.projection = message.value; break;
        case 'decimal': inputs.decimal = message.value; break;
        case 'open':
            if (message.role === 'data') {
                inputs.data = { role: 'data', form: message.form, blobs: message.blobs };
                inputs.reference = null;
            } else {
                inputs.reference = { role: 'reference', form: message.form, blobs: message.blobs };
            }
            break;
        default: break;
        }
    }

    const decode = (bytes) => ovalisCommon.decodeText(bytes);

    const handlers = {
        ready() {
            workerStarted = true;
            offlineReady.then(markReady);
            if (restore.active) {
                restore.ready = true;
                finishRestore();
            } else {
                $('status').textContent = lastStatus = 'status ...';
            }
            updateBusy();
        },
        report({ bytes }) { if (!restore.active) addReportLine(bytes, false); },
        heading({ bytes }) { if (!restore.active) addReportLine(bytes, true); },
        status({ bytes }) {
            lastStatus = decode(bytes);
            if (!restore.active)
                $('status').textContent = lastStatus;
        },
        dataLabel({ bytes }) { $('data-label').textContent = decode(bytes); },
        dataSummary({ bytes }) { $('data-summary').textContent = decode(bytes); },
        error({ bytes }) { if (!restore.active) showError(decode(bytes)); },
        outOfMemory() { if (!restore.active) outOfMemory(); },
        referenceLabel({ bytes }) { $('reference-label').textContent = decode(bytes); },
        dot({ bytes }) { showDot(decode(bytes)); },
        dotPixel({ a: x, b: y }) { markDot(x, y); },
        plotOptions({ bytes }) {
            plotOptions = Object.fromEntries(decode(bytes).split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
            $('axis-numbers').checked = plotOptions.AxisNumbers === 1;
            if ($('plot-options-dialog').open)
                fillPlotOptions();
        },
        gauge({ a: visible, b: percent }) {
            $('gauge').hidden = !visible;
            $('gauge').value = Math.max(percent, 0);
        },
        enabled({ a: command, b: on }) {
            enabled[command] = !!on;
            refreshControls();
        },
        referenceVisible({ a: visible }) {
            $('reference-row').hidden = !visible;
            $('reference-mode').checked = !!visible;
            showExamples();
        },
        scalingMark({ a }) { checkRadio('scaling', String(a)); },
        projectionMark({ a }) { checkRadio('projection', String(a)); },
        decimalMark({ a }) { checkRadio('decimal', String.fromCharCode(a)); },
        closePlot() { closePlot(); },
        plot(picture) { showPlot(picture); },
        file({ name, bytes }) { download(name, new Blob([bytes])); },
        settings({ bytes }) { keepSettings(bytes); },
        done({ id }) {
            const message = pending.get(id);
            pending.delete(id);
            if (message)
                remember(message);
            if (afterCommand(message))
                return;
            if (pending.size === 0)
                beforeCommand = null;
            finishRestore();
            updateBusy();
        },
        crashed({ message }) { crashed(message); },
    };

    function receive(message) {
        const handler = handlers[message.type];
        if (handler)
            handler(message);
    }

    // ---- state shown ----------------------------------------------------------------------

    function checkRadio(name, value) {
        for (const input of document.getElementsByName(name))
            input.checked = input.value === value;
    }

    // While a command runs, no other can start; a long one can be cancelled.
    function updateBusy() {
        const long = [...pending.values()].some((m) => CANCELLABLE.has(m.op));
        $('cancel-button').hidden = !long || restore.active;
        refreshControls();
    }

    const commandControls = () => [$('data-button'), $('reference-button'), ...document.querySelectorAll(
        'input[name=scaling], input[name=projection], input[name=decimal], #reference-mode, #examples button, #report-clear')];

    function refreshControls() {
        const busy = pending.size > 0 || reading || !worker || !document.documentElement.dataset.ready;
        document.body.classList.toggle('busy', busy);
        for (const control of commandControls())
            control.disabled = busy;
        $('compute-button').disabled = busy || !enabled[COMMAND.compute];
        $('plot-button').disabled = busy || !enabled[COMMAND.viewPlot];
        for (const button of document.querySelectorAll('[data-save]'))
            button.disabled = busy || !enabled[Number(button.dataset.save)];
        refreshIdle(busy);
    }

    // Idle: no command pending or about to be sent (a draw waits for the
    // size to settle), no file being read, the program started and the page
    // not scrolling; shown as <html data-idle>. Whenever the page becomes
    // idle, a pointer resting on the plot gets its pair named again, as a
    // draw or a scroll may have moved the dots under it meanwhile.
    let scrolling = false;
    let wasIdle = false;
    function refreshIdle(busy) {
        const idle = !busy && workerStarted && !restore.active && !drawTimer && !scrolling;
        document.documentElement.dataset.idle = String(idle);
        if (idle && !wasIdle)
            hoverAgain();
        wasIdle = idle;
    }

    document.addEventListener('scroll', () => {
        if (!scrolling) {
            scrolling = true;
            refreshControls();
        }
    });
    document.addEventListener('scrollend', () => {
        scrolling = false;
        refreshControls();
    });

    // A message by the status, in view (on a phone too); a notice is no error.
    function showError(text, kind = 'error') {
        const box = document.createElement('div');
        box.className = kind === 'notice' ? 'error notice' : 'error';
        box.setAttribute('role', kind === 'notice' ? 'status' : 'alert');
        const pre = document.createElement('pre');
        pre.textContent = text;
        const close = document.createElement('button');
        close.type = 'button';
        close.textContent = 'OK';
        close.title = 'Dismiss this message';
        close.addEventListener('click', () => box.remove());
        box.append(pre, close);
        const area = $('errors');
        area.prepend(box);
        while (area.children.length > 5)
            area.lastChild.remove();
        box.scrollIntoView({ block: 'nearest' });
    }

    // ---- report -------------------------------------------------------------------------------

    function addReportLine(bytes, heading) {
        const text = decode(bytes);
        report.push({ bytes, heading, text });
        const element = document.createElement(heading ? 'h3' : 'div');
        element.textContent = text;
        const view = $('report');
        const atEnd = view.scrollTop + view.clientHeight >= view.scrollHeight - 4;
        view.append(element);
        if (atEnd)
            view.scrollTop = view.scrollHeight;
    }

    function truncateReport(length) {
        report.length = Math.min(report.length, length);
        const view = $('report');
        while (view.children.length > report.length)
            view.lastChild.remove();
    }

    // The report as ovalis-cli prints it: a heading after an empty line.
    function reportParts(asText) {
        const parts = [];
        for (const line of report) {
            if (line.heading)
                parts.push('\n');
            parts.push(asText ? line.text : line.bytes, '\n');
        }
        return parts;
    }

    // ---- files ----------------------------------------------------------------------------------

    function download(name, blob) {
        const url = URL.createObjectURL(blob);
        const a = document.createElement('a');
        a.href = url;
        a.download = name;
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // Opens the files as one sample, in name order (as the command line
    // reads a folder), in the form chosen on the page unless one is given
    // ('': by extension).
    async function openFiles(role, chosen, form = $('data-form').value) {
        const blobs = [...chosen].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
        if (blobs.length === 0 || pending.size > 0 || reading)
            return;
        // Files of one name (dropped from several folders) would take one
        // place in the worker's folder: the sample would hold one twice.
        const twice = blobs.find((b, k) => k > 0 && b.name === blobs[k - 1].name);
        if (twice) {
            showError(`Two files are named ${twice.name}: files of one name do not open together.`);
            return;
        }
        // A large file takes a while to read: nothing else starts meanwhile.
        reading = true;
        refreshControls();
        const files = [];
        try {
            for (const blob of blobs)
                files.push({ name: blob.name, bytes: await blob.arrayBuffer() });
        } catch (error) {
            showError(`${blobs[files.length].name}: ${error.message}`);
            return;
        } finally {
            reading = false;
            refreshControls();
        }
        closePlot();
        beforeCommand = { reportLength: report.length };
        const message = { op: 'open', role, form, files };
        send(message, files.map((f) => f.bytes));
        message.blobs = blobs;  // read again for a new worker
    }

    function loadSettings() {
        try {
            const text = localStorage.getItem(SETTINGS_KEY);
            return text ? Uint8Array.from(text, (c) => c.charCodeAt(0)) : null;
        } catch {
            return null;
        }
    }

    function keepSettings(bytes) {
        settings = bytes;
        try {
            localStorage.setItem(SETTINGS_KEY, String.fromCharCode(...bytes));
        } catch {
            // Storage refused (a private window): the settings last for this visit.
        }
    }

    // ---- save dialog ----------------------------------------------------------------------------

    function chooseSave(command) {
        const save = SAVES[command];
        const type = $('save-type');
        type.replaceChildren(...save.types.map((t) => new Option(TYPE_NAMES[t], t)));
        $('save-name').value = save.stem + save.types[0];
        const dialog = $('save-dialog');
        dialog.dataset.command = command;
        dialog.returnValue = '';
        dialog.showModal();
        $('save-name').select();
    }

    $('save-type').addEventListener('change', () => {
        const name = $('save-name').value;
        const dot = name.lastIndexOf('.');
        $('save-name').value = (dot > 0 ? name.slice(0, dot) : name) + $('save-type').value;
    });

    $('save-cancel').addEventListener('click', () => $('save-dialog').close());
    $('save-dialog').addEventListener('close', () => {
        const dialog = $('save-dialog');
        if (dialog.returnValue !== 'save')
            return;
        const name = $('save-name').value.trim();
        if (name)
            send({ op: 'save', command: Number(dialog.dataset.command), name });
    });

    for (const button of document.querySelectorAll('[data-save]'))
        button.addEventListener('click', () => chooseSave(Number(button.dataset.save)));

    // ---- plot ----------------------------------------------------------------------------------

    let drawTimer = 0;
    function requestDraw() {
        clearTimeout(drawTimer);
        drawTimer = setTimeout(() => {
            drawTimer = 0;
            if (!plotShown) {
                refreshControls();
                return;
            }
            const area = $('plot-area');
            const width = Math.max(Math.floor(area.clientWidth), 100);
            const height = Math.max(Math.floor(Math.min(width * 0.75, window.innerHeight * 0.75)), 100);
            send({ op: 'draw', width, height, equalScales: $('equal-scales').checked,
                toReference: $('to-reference').checked });
        }, 60);
        refreshControls();
    }

    function showPlot(picture) {
        plotPicture = picture;
        const canvas = $('plot');
        const ratio = window.devicePixelRatio || 1;
        canvas.width = Math.round(picture.width * ratio);
        canvas.height = Math.round(picture.height * ratio);
        canvas.style.height = `${picture.height}px`;
        canvas.style.width = `${picture.width}px`;
        const context = canvas.getContext('2d');
        context.setTransform(ratio, 0, 0, ratio, 0, 0);
        ovalisPlot.draw(context, picture);
        $('dot-mark').hidden = true;
        canvas.dataset.drawn = 'true';
        if (plotArriving)
            plotArrived();
    }

    function openPlot() {
        plotShown = true;
        $('plot-section').hidden = false;
        $('equal-scales').checked = true;
        $('to-reference').checked = false;
        plotArriving = true;
        requestDraw();
    }

    // The smooth scroll's first event comes a frame or more later: a scroll
    // that will move the page counts from now, until its end.
    function scrollToPlot() {
        const section = $('plot-section');
        const root = document.scrollingElement;
        const target = Math.min(Math.max(root.scrollTop + section.getBoundingClientRect().top, 0),
            root.scrollHeight - root.clientHeight);
        if (Math.abs(target - root.scrollTop) >= 1 && !scrolling) {
            scrolling = true;
            refreshControls();
        }
        section.scrollIntoView({ behavior: 'smooth', block: 'start' });
    }

    function closePlot() {
        plotShown = false;
        plotPicture = null;
        $('plot-section').hidden = true;
        $('plot').dataset.drawn = 'false';
        $('dot-mark').hidden = true;
        plotArriving = false;
        showDot('');
    }

    // Which dot lies under the pointer: one question at a time, the latest
    // position asked next.
    let dotAsked = false;
    let dotWanted = null;
    let dotAt = null;
    function askDot(x, y) {
        dotWanted = { x, y };
        if (dotAsked || pending.size > 0)
            return;
        dotAsked = true;
        dotAt = dotWanted;
        dotWanted = null;
        worker.postMessage({ op: 'dotAt', x: dotAt.x, y: dotAt.y, id: 0 });
    }

    function showDot(text) {
        const tip = $('dot-tip');
        $('dot-status').textContent = text.replace(/\n/g, '; ');
        if (text && dotAt) {
            tip.textContent = text;
            tip.hidden = false;
            const area = $('plot-area');
            const left = Math.min(dotAt.x + 14, Math.max(area.clientWidth - tip.offsetWidth - 4, 0));
            tip.style.left = `${left}px`;
            tip.style.top = `${dotAt.y + 14}px`;
        } else {
            tip.hidden = true;
        }
        if (dotAsked) {
            dotAsked = false;
            if (dotWanted)
                askDot(dotWanted.x, dotWanted.y);
        }
    }

    // Where the pointer rests on the page, in the window's pixels.
    let pointer = null;
    document.addEventListener('pointermove', (event) => { pointer = { x: event.clientX, y: event.clientY }; });
    document.documentElement.addEventListener('pointerleave', () => { pointer = null; });

    function pointerAt(event) {
        if (!plotPicture)
            return;
        const rect = $('plot').getBoundingClientRect();
        askDot(Math.floor(event.clientX - rect.left), Math.floor(event.clientY - rect.top));
    }

    function leavePlot() {
        dotWanted = null;
        if (!dotAsked)
            showDot('');
        dotAt = null;
    }

    // The pair under the resting pointer, with the plot where it is now.
    function hoverAgain() {
        if (!pointer || !plotPicture)
            return;
        const rect = $('plot').getBoundingClientRect();
        const x = pointer.x - rect.left, y = pointer.y - rect.top;
        if (x >= 0 && y >= 0 && x < rect.width && y < rect.height)
            askDot(Math.floor(x), Math.floor(y));
        else if (dotAt)
            leavePlot();
    }

    $('plot').addEventListener('pointermove', pointerAt);
    $('plot').addEventListener('pointerdown', pointerAt);
    $('plot').addEventListener('pointerleave', leavePlot);

    $('plot-button').addEventListener('click', openPlot);
    $('plot-close').addEventListener('click', closePlot);
    $('equal-scales').addEventListener('change', requestDraw);
    $('to-reference').addEventListener('change', requestDraw);
    $('axis-numbers').addEventListener('change', () => {
        send({ op: 'plotOptions', values: { AxisNumbers: $('axis-numbers').checked ? 1 : 0 } });
        requestDraw();
    });
    new ResizeObserver(() => {
        if (plotShown && plotPicture && Math.floor($('plot-area').clientWidth) !== plotPicture.width)
            requestDraw();
    }).observe($('plot-area'));

    $('save-png').addEventListener('click', () => {
        if (!plotPicture)
            return;
        const canvas = document.createElement('canvas');
        canvas.width = plotPicture.width;
        canvas.height = plotPicture.height;
        ovalisPlot.draw(canvas.getContext('2d'), plotPicture);
        canvas.toBlob((blob) => download('ovalis-plot.png', blob), 'image/png');
    });

    $('save-svg').addEventListener('click', () => {
        if (!plotPicture)
            return;
        const measure = document.createElement('canvas').getContext('2d');
        download('ovalis-plot.svg', new Blob([ovalisPlot.svg(plotPicture, measure)], { type: 'image/svg+xml' }));
    });

    // ---- plot options dialog -----------------------------------------------------------------------

    const hexOf = (c) => `#${[c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
    const colourOf = (hex) => parseInt(hex.slice(1, 3), 16) | (parseInt(hex.slice(3, 5), 16) << 8) |
        (parseInt(hex.slice(5, 7), 16) << 16);

    function fillPlotOptions() {
        const form = $('plot-options-form');
        for (const element of form.elements) {
            if (!element.name || !(element.name in plotOptions))
                continue;
            const value = plotOptions[element.name];
            if (element.type === 'checkbox')
                element.checked = value === 1;
            else if (element.type === 'color')
                element.value = hexOf(value);
            else if (element.type === 'number')  // a stored value outside the range shows at its limit
                element.value = Math.min(Math.max(value, Number(element.min)), Number(element.max));
            else
                element.value = String(value);
        }
    }

    function applyPlotOptions() {
        const values = {};
        for (const element of $('plot-options-form').elements) {
            if (!element.name)
                continue;
            if (element.type === 'checkbox')
                values[element.name] = element.checked ? 1 : 0;
            else if (element.type === 'color')
                values[element.name] = colourOf(element.value);
            else
                values[element.name] = Number(element.value);
        }
        send({ op: 'plotOptions', values });
        requestDraw();
    }

    $('plot-options-button').addEventListener('click', () => {
        fillPlotOptions();
        $('plot-options-dialog').showModal();
    });
    // Setting the axes wider than 1 makes them solid.
    $('plot-options-form').elements.AxesWidth.addEventListener('change', (event) => {
        if (Number(event.target.value) !== 1)
            $('plot-options-form').elements.AxesStyle.value = '0';
    });
    $('plot-options-form').addEventListener('submit', () => applyPlotOptions());  // OK
    $('plot-options-apply').addEventListener('click', () => {
        if ($('plot-options-form').reportValidity())
            applyPlotOptions();
    });
    $('plot-options-cancel').addEventListener('click', () => $('plot-options-dialog').close());
    $('plot-options-defaults').addEventListener('click', () => {
        send({ op: 'plotDefaults' });
        requestDraw();
    });

    // ---- commands ----------------------------------------------------------------------------------

    $('data-button').addEventListener('click', () => $('data-input').click());
    $('data-button').addEventListener('keydown', (event) => {
        // Alt+R while "Data" has the focus, as in the desktop program.
        if (event.altKey && (event.key === 'r' || event.key === 'R')) {
            event.preventDefault();
            if (pending.size === 0)
                send({ op: 'toggleReference' });
        }
    });
    $('reference-button').addEventListener('click', () => $('reference-input').click());
    $('data-input').addEventListener('change', (event) => {
        openFiles('data', event.target.files);
        event.target.value = '';
    });
    $('reference-input').addEventListener('change', (event) => {
        openFiles('reference', [...event.target.files].slice(0, 1));
        event.target.value = '';
    });
    $('reference-mode').addEventListener('change', () => send({ op: 'toggleReference' }));
    for (const name of ['scaling', 'projection'])
        for (const input of document.getElementsByName(name))
            input.addEventListener('change', () => send({ op: name, value: Number(input.value) }));
    for (const input of document.getElementsByName('decimal'))
        input.addEventListener('change', () => send({ op: 'decimal', value: input.value }));

    $('compute-button').addEventListener('click', () => {
        if (pending.size > 0)
            return;
        closePlot();
        beforeCommand = { reportLength: report.length };
        send({ op: 'compute' });
    });

    $('cancel-button').addEventListener('click', () => {
        if (pending.size === 0)
            return;
        const computing = [...pending.values()].some((m) => m.op === 'compute');
        restart();
        if (computing)
            restore.cancelled = 'Computation';
        showError('Cancelled: the data are as they were before.', 'notice');
    });

    $('report-copy').addEventListener('click', () => {
        const text = reportParts(true).join('');
        if (navigator.clipboard)
            navigator.clipboard.writeText(text).catch(() => selectReport());
        else
            selectReport();
    });
    function selectReport() {
        const range = document.createRange();
        range.selectNodeContents($('report'));
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
    }
    $('report-save').addEventListener('click', () =>
        download('ovalis-report.txt', new Blob(reportParts(false), { type: 'text/plain' })));
    $('report-clear').addEventListener('click', () => {
        truncateReport(0);
        send({ op: 'header' });
    });

    // Files dropped anywhere on the page open as the data, one sample.
    let dragDepth = 0;
    document.addEventListener('dragenter', (event) => {
        if (![...event.dataTransfer.types].includes('Files'))
            return;
        dragDepth += 1;
        $('drop-hint').hidden = false;
    });
    document.addEventListener('dragleave', () => {
        dragDepth = Math.max(dragDepth - 1, 0);
        if (dragDepth === 0)
            $('drop-hint').hidden = true;
    });
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        dragDepth = 0;
        $('drop-hint').hidden = true;
        openFiles('data', event.dataTransfer.files);
    });

    // ---- examples ----------------------------------------------------------------------------------

    function showExamples() {
        const area = $('examples');
        area.querySelectorAll('button').forEach((b) => b.remove());
        const referenceMode = !$('reference-row').hidden;
        for (const example of exampleFiles) {
            const asReference = /reference/i.test(example.name);
            if (asReference && !referenceMode)
                continue;
            const button = document.createElement('button');
            button.type = 'button';
            button.textContent = example.name;
            button.title = asReference ? 'Open this example as the reference' : 'Open this example data file';
            const bytes = Uint8Array.from(atob(example.data), (c) => c.charCodeAt(0));
            button.addEventListener('click', () =>
                openFiles(asReference ? 'reference' : 'data', [new File([bytes], example.name)], ''));
            area.append(button);
        }
        area.hidden = exampleFiles.length === 0;
        refreshControls();
    }

    // ---- focus and scrolling ------------------------------------------------------------------------

    // "View plot" scrolls to the plot once it is drawn at its size, and the
    // focus goes to its heading.
    let plotArriving = false;
    function plotArrived() {
        plotArriving = false;
        $('plot-title').focus({ preventScroll: true });
        scrollToPlot();
    }

    // ---- the plot from the keyboard --------------------------------------------------------------

    // The keys step from dot to dot in the order of the pairs (the core's
    // DotStep order), from the dot named last; the pair is named in the
    // status line below the plot, for a screen reader too.
    const STEP_KEYS = { ArrowRight: 0, ArrowLeft: 1, ArrowDown: 2, ArrowUp: 3, Home: 4, End: 5 };
    $('plot').addEventListener('keydown', (event) => {
        const step = STEP_KEYS[event.key];
        if (step === undefined || event.altKey || event.ctrlKey || event.metaKey || !plotPicture)
            return;
        event.preventDefault();
        // Behind a draw still running, the step waits for it in the worker.
        worker.postMessage({ op: 'stepDot', step, id: 0 });
    });

    $('plot').addEventListener('pointermove', () => { $('dot-mark').hidden = true; });

    function markDot(x, y) {
        const mark = $('dot-mark');
        mark.hidden = x < 0;
        dotAt = x < 0 ? null : { x, y };
        if (dotAt) {
            mark.style.left = `${x}px`;
            mark.style.top = `${y}px`;
        }
    }

    // ---- after a fault -----------------------------------------------------------------------------

    // The memory a compute ran out of stays taken by the worker's module:
    // once the command ends, a new worker takes its place at the state
    // before it (the data still loaded), as Cancel does. Its message is one,
    // the core's line and what it means.
    let outOfMemoryIn = false;
    function outOfMemory() {
        outOfMemoryIn = true;
        const last = $('errors').firstElementChild;
        if (last)
            last.querySelector('pre').textContent += `\n${OUT_OF_MEMORY_HINT}`;
        else
            showError(OUT_OF_MEMORY_HINT);
    }

    // Whether the command that ended has the worker replaced. A command that
    // stopped part-way leaves no gauge standing; a compute that gave results
    // leaves the focus on them.
    function afterCommand(message) {
        if (pending.size === 0)
            $('gauge').hidden = true;
        if (message && message.op === 'compute' && lastStatus.startsWith('Results exist'))
            $('report').focus();
        const replace = outOfMemoryIn && message && message.op === 'compute';
        outOfMemoryIn = false;
        if (replace)
            restart();
        return replace;
    }

    // ---- offline and installed -----------------------------------------------------------------------

    // The site is kept for offline use by a service worker of its own, where
    // the browser allows one (a page from https or from this computer). On
    // the first visit the page is ready once the site is kept, so that it
    // fetches nothing after that; an update found later is kept beside the
    // version running and used at the next start.
    let offlineReady = Promise.resolve(false);

    function keepOffline() {
        if (!('serviceWorker' in navigator) || !window.isSecureContext)
            return Promise.resolve(false);
        const first = !navigator.serviceWorker.controller;
        return navigator.serviceWorker.register('service-worker.js').then((registration) => {
            const noteUpdate = (next) => {
                if (navigator.serviceWorker.controller)
                    reached(next, 'installed').then((kept) => { $('update-note').hidden = !kept; });
            };
            registration.addEventListener('updatefound', () => noteUpdate(registration.installing));
            if (registration.waiting)
                noteUpdate(registration.waiting);
            return !first || reached(registration.installing || registration.waiting || registration.active, 'activated');
        }).catch(() => false);
    }

    // Whether a service worker gets to a state (an update waits once
    // installed; the first one keeps the site once activated) or fails.
    function reached(worker, state) {
        const order = ['installing', 'installed', 'activating', 'activated'];
        return new Promise((resolve) => {
            if (!worker)
                return resolve(false);
            const check = () => {
                if (worker.state === 'redundant')
                    resolve(false);
                else if (order.indexOf(worker.state) >= order.indexOf(state))
                    resolve(true);
            };
            worker.addEventListener('statechange', check);
            check();
        });
    }

    function markReady() {
        document.documentElement.dataset.ready = 'true';
        refreshControls();
    }

    function showVersion(version, kept) {
        $('version').textContent = version ? `Version ${version}${kept ? ' (works offline)' : ''}` : '';
    }

    // Opened as a file, the page cannot load its program: a browser gives a
    // page from a file no way to fetch the rest of its folder.
    function servedOnly() {
        $('status').textContent = 'This page must be served.';
        showError('This page runs only when a web server sends it: opened as a file, the browser does not let it\n' +
            'load its program. Serve this folder and open the address the server prints, for example with\n' +
            '  node serve.mjs .          (in this folder: the server comes with the site)\n' +
            '  node web/serve.mjs FOLDER (in the source, FOLDER being this folder)\n' +
            'or with any static web server.');
    }

    // ---- start -------------------------------------------------------------------------------------

    async function compileWasm() {
        const response = fetch('ovalis.wasm', { credentials: 'same-origin' });
        try {
            return await WebAssembly.compileStreaming(response);
        } catch {
            // A host that does not say application/wasm.
            return WebAssembly.compile(await (await response).clone().arrayBuffer());
        }
    }

    async function start() {
        if (location.protocol === 'file:') {
            servedOnly();
            return;
        }
        offlineReady = keepOffline();
        try {
            const [workerText, module, examples, version] = await Promise.all([
                fetch('ovalis-worker.js', { credentials: 'same-origin' }).then((r) => {
                    if (!r.ok)
                        throw new Error(`ovalis-worker.js: ${r.status}`);
                    return r.text();
                }),
                compileWasm(),
                fetch('examples.json', { credentials: 'same-origin' }).then((r) => (r.ok ? r.json() : [])).catch(() => []),
                fetch('version.json', { credentials: 'same-origin' }).then((r) => r.json()).then((v) => v.version, () => ''),
            ]);
            offlineReady.then((kept) => showVersion(version, kept));
            wasmModule = module;
            workerUrl = URL.createObjectURL(new Blob([workerText], { type: 'text/javascript' }));
            exampleFiles = examples;
            showExamples();
            startWorker();
        } catch (error) {
            $('status').textContent = 'The program could not be loaded.';
            showError(`The program could not be loaded: ${error.message}`);
        }
    }

    start();
})();
