// The web edition in headless Chromium against ovalis-cli: the page is
// served from this computer by the test itself, files go in through the
// file input as a user's would, and what the page shows and downloads is
// compared with what ovalis-cli prints and writes for the same file.
//
//   node page.test.mjs --site build-web/site --cli build/src/cli/ovalis-cli
//
// Chromium is Debian's (/usr/bin/chromium, or $OVALIS_CHROMIUM); nothing is
// downloaded.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { copyFileSync, cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import puppeteer from 'puppeteer-core';
import { serve } from '../../web/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, '..', '..');
const { values: args } = parseArgs({ options: { site: { type: 'string' }, cli: { type: 'string' } } });
const site = resolve(args.site || join(repo, 'build-web', 'site'));
const cli = resolve(args.cli || join(repo, 'build', 'src', 'cli', 'ovalis-cli'));
const examples = join(repo, 'examples');
const DATA_EXAMPLES = ['skulls-large-variation.lmk', 'skulls-small-variation.kmx', 'wings-large-variation.kmx',
    'wings-small-variation.lmk'];

let server, origin, browser, cdp, scratch, downloads;
const served = [];  // every path the server was asked for, in order

before(async () => {
    assert.ok(existsSync(join(site, 'index.html')), `no site in ${site}: run scripts/build-web.sh first`);
    assert.ok(existsSync(cli), `no ovalis-cli at ${cli}`);
    scratch = mkdtempSync(join(tmpdir(), 'ovalis-web-'));
    downloads = join(scratch, 'downloads');
    server = await serve(site);
    server.on('request', (request) => served.push(request.url));
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await puppeteer.launch({
        executablePath: process.env.OVALIS_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', `--user-data-dir=${join(scratch, 'profile')}`],
    });
    cdp = await browser.target().createCDPSession();
});

after(async () => {
    await browser?.close();
    server?.close();
    if (scratch)
        rmSync(scratch, { recursive: true, force: true });
});

// ovalis-cli on a copy of file (or of several files, one sample) in a
// folder of its own, with a settings file of its own; returns its output and
// the folder.
function runCli(file, options = [], extraFiles = []) {
    const folder = mkdtempSync(join(scratch, 'cli-'));
    const given = [].concat(file);
    for (const f of [...given, ...extraFiles])
        copyFileSync(f, join(folder, f.split('/').pop()));
    const r = spawnSync(cli, [...options, ...given.map((f) => f.split('/').pop())], {
        cwd: folder, encoding: 'latin1', env: { ...process.env, XDG_CONFIG_HOME: join(folder, 'config') },
    });
    return { stdout: r.stdout, stderr: r.stderr, status: r.status, folder };
}

// A fresh page (its own storage) once the program is ready, with every
// request it makes recorded. beforeLoad runs in the page before its scripts.
async function openPage({ beforeLoad } = {}) {
    const context = await browser.createBrowserContext();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, browserContextId: context.id });
    const page = await context.newPage();
    if (beforeLoad)
        await page.evaluateOnNewDocument(beforeLoad);
    page.requests = [];
    page.on('request', (request) => page.requests.push({ url: request.url(), ready: page.ready === true }));
    page.pageErrors = [];
    page.on('pageerror', (error) => page.pageErrors.push(error.message));
    // Generous: a loaded machine may take long; every wait is for a state.
    page.setDefaultTimeout(120000);
    await page.setViewport({ width: 1100, height: 900 });
    await page.goto(`${origin}/`);
    await page.waitForSelector('html[data-ready="true"]');
    page.ready = true;
    page.servedBefore = served.length;
    return page;
}

const done = (page) => page.browserContext().close();

const statusIs = (page, text) => page.waitForFunction((t) => document.getElementById('status').textContent === t,
    { timeout: 120000 }, text);

// Waits until no command is pending or about to be sent and nothing
// scrolls: every control is where it will stay and usable.
async function idle(page) {
    await page.waitForSelector('html[data-idle="true"]', { timeout: 120000 });
}

// Runs action and waits until the page has been busy with what it started
// and is idle again, however late the page starts (a large file is read
// before anything shows).
async function settled(page, action) {
    await page.evaluate(() => {
        window.sawBusy = false;
        new MutationObserver((records, observer) => {
            if (document.body.classList.contains('busy') ||
                records.some((r) => (r.oldValue || '').split(' ').includes('busy'))) {
                window.sawBusy = true;
                observer.disconnect();
            }
        }).observe(document.body, { attributes: true, attributeFilter: ['class'], attributeOldValue: true });
    });
    await action();
    await page.waitForFunction(() => window.sawBusy && !document.body.classList.contains('busy'),
        { timeout: 120000 });
}

const choose = (page, input, file) => settled(page, () => page.$(input).then((i) => i.uploadFile(file)));

const openData = (page, file) => choose(page, '#data-input', file);

async function compute(page) {
    await idle(page);
    await page.click('#compute-button');
    await statusIs(page, 'Results exist');
    await idle(page);
}

// The report as ovalis-cli prints it, from what the page shows.
function reportText(page) {
    return page.$$eval('#report > *', (lines) => lines.map((l) => (l.tagName === 'H3' ? `\n${l.textContent}` : l.textContent))
        .join('\n') + '\n');
}

const withoutDateLine = (text) => text.split('\n').filter((line) => !line.startsWith('Program version: ')).join('\n');

const errorTexts = (page) => page.$$eval('#errors pre', (pres) => pres.map((p) => p.textContent));

// Waits for the next finished download and returns its bytes. The limit
// only ends a test whose download never comes.
async function downloaded(name) {
    const file = join(downloads, name);
    const limit = Date.now() + 120000;
    while (Date.now() < limit) {
        if (existsSync(file) && !readdirSync(downloads).some((n) => n.endsWith('.crdownload'))) {
            const bytes = readFileSync(file);
            rmSync(file);
            return bytes;
        }
        await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`no download ${name}`);
}

// Saves through the Save menu and its dialog; the download's bytes.
async function save(page, command, name, { expectFile = true } = {}) {
    await idle(page);
    await page.evaluate(() => { document.getElementById('save-menu').open = true; });
    await page.click(`[data-save="${command}"]`);
    await page.waitForSelector('#save-dialog[open]');
    await page.$eval('#save-name', (input, value) => { input.value = value; }, name);
    // The dialog sends the save once it has closed, a moment after the click.
    await settled(page, () => page.click('#save-ok'));
    return expectFile ? downloaded(name) : null;
}

// The plot as an SVG download: its text and the centres of its dots, in
// the canvas's page pixels.
async function plotSvg(page) {
    await idle(page);
    await page.click('#save-svg');
    const svg = (await downloaded('ovalis-plot.svg')).toString('utf8');
    const dots = [...svg.matchAll(/<ellipse cx="([\d.]+)" cy="([\d.]+)"/g)].map((m) => [Number(m[1]), Number(m[2])]);
    return { svg, dots };
}

const dotStatus = (page) => page.$eval('#dot-status', (p) => p.textContent);

const PAIR_NAMED = /^Specimens \d+ .* and \d+ .*; Procrustes distance \d\.\d{6}, tangent distance \d\.\d{6}/;

// Waits until the plot's status line shows text (a RegExp: matches it).
const dotStatusIs = (page, text) => page.waitForFunction((t, isPattern) => {
    const shown = document.getElementById('dot-status').textContent;
    return isPattern ? new RegExp(t).test(shown) : shown === t;
}, { timeout: 120000 }, text instanceof RegExp ? text.source : text, text instanceof RegExp);

// Opens the plot of a computed example and waits for the page to settle.
async function openPlot(page) {
    await idle(page);
    await page.click('#plot-button');
    await page.waitForSelector('#plot[data-drawn="true"]', { timeout: 120000 });
    await idle(page);
}

test('each example gives the report ovalis-cli prints', async () => {
    const page = await openPage();
    for (const name of DATA_EXAMPLES) {
        await page.click('#report-clear');
        await idle(page);
        await openData(page, join(examples, name));
        await compute(page);
        const expected = runCli(join(examples, name));
        assert.equal(expected.status, 0, expected.stderr);
        assert.equal(withoutDateLine(await reportText(page)), withoutDateLine(expected.stdout), name);
    }
    // Saved as text: the bytes ovalis-cli prints, the date line aside.
    await page.click('#report-save');
    const text = (await downloaded('ovalis-report.txt')).toString('latin1');
    assert.equal(withoutDateLine(text), withoutDateLine(runCli(join(examples, DATA_EXAMPLES.at(-1))).stdout));
    assert.deepEqual(page.pageErrors, []);
    await done(page);
});

test('every result downloads as the bytes ovalis-cli writes', async () => {
    const page = await openPage();
    const data = join(examples, 'wings-small-variation.lmk');
    const reference = join(examples, 'wing-reference.lmk');
    // Fit to a reference, with cos(rho) and a stereographic projection.
    await page.click('#options summary');
    await page.click('#reference-mode');
    await idle(page);
    await page.click('input[name=scaling][value="0"]');
    await idle(page);
    await page.click('input[name=projection][value="1"]');
    await idle(page);
    await openData(page, data);
    await choose(page, '#reference-input', reference);
    await compute(page);

    const saves = [
        [2, '--save-aligned', 'aligned.lmk'], [2, '--save-aligned', 'aligned.m'],
        [3, '--save-centroid-sizes', 'sizes.csv'], [4, '--save-consensus', 'consensus.kmx'],
        [5, '--save-procrustes', 'pd.kmx'], [5, '--save-procrustes', 'Proc D.m'],
        [6, '--save-tangent', 'td.csv'], [7, '--save-procrustes-to-ref', 'pdref.m'],
        [8, '--save-tangent-to-ref', 'tdref.kmx'],
    ];
    const options = ['--reference', 'wing-reference.lmk', '--scaling', 'cos', '--projection', 'stereographic'];
    for (const [command, option, name] of saves) {
        const expected = runCli(data, [...options, option, name], [reference]);
        assert.equal(expected.status, 0, expected.stderr);
        const bytes = await save(page, command, name);
        assert.ok(bytes.length > 0, name);
        assert.ok(bytes.equals(readFileSync(join(expected.folder, name))), `${name} differs from ovalis-cli's`);
    }
    // A name the writer refuses: its message, as ovalis-cli gives it (a
    // terminal puts "Error: " before a message that names no place).
    await save(page, 5, 'pd.txt', { expectFile: false });
    const refused = runCli(data, [...options, '--save-procrustes', 'pd.txt'], [reference]);
    assert.equal(refused.status, 1);
    assert.ok((await errorTexts(page)).includes(refused.stderr.trimEnd().replace(/^Error: /, '')),
        (await errorTexts(page)).join('|'));
    // The names of the loaded data and reference files: refused, nothing downloaded.
    for (const [name, what] of [['wings-small-variation.lmk', 'data file'], ['wing-reference.lmk', 'reference file']]) {
        await save(page, 2, name, { expectFile: false });
        await idle(page);
        assert.ok((await errorTexts(page)).includes(`Not saved: "${name}" is the ${what}, which a save never replaces.`),
            (await errorTexts(page)).join('|'));
        assert.ok(!existsSync(join(downloads, name)), `${name} was downloaded`);
    }
    await done(page);
});

// 3D pairs go through the kernels' rotations side by side in vector lanes;
// every digit of their distances is ovalis-cli's.
test('3D distances download as the bytes ovalis-cli writes', async () => {
    const page = await openPage();
    const data = join(examples, 'skulls-large-variation.lmk');
    await openData(page, data);
    await compute(page);
    for (const [command, option, name] of [[5, '--save-procrustes', 'pd3.kmx'], [6, '--save-tangent', 'td3.csv']]) {
        const expected = runCli(data, [option, name]);
        assert.equal(expected.status, 0, expected.stderr);
        const bytes = await save(page, command, name);
        assert.ok(bytes.equals(readFileSync(join(expected.folder, name))), `${name} differs from ovalis-cli's`);
    }
    await done(page);
});

test('the plot is drawn, names the pair under the pointer and downloads', async () => {
    const page = await openPage();
    await openData(page, join(examples, 'wings-large-variation.kmx'));
    await compute(page);
    await openPlot(page);

    // Drawn: many pixels differ from the background of the corner.
    const drawn = await page.$eval('#plot', (canvas) => {
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        let count = 0;
        for (let k = 0; k < data.length; k += 4)
            if (data[k] !== data[0] || data[k + 1] !== data[1] || data[k + 2] !== data[2])
                ++count;
        return count;
    });
    assert.ok(drawn > 2000, `the plot is blank (${drawn} drawn pixels)`);

    // The SVG is the same drawing at the canvas's size in page pixels: its
    // ellipses are the dots, and the pointer on one names its pair.
    const { svg, dots } = await plotSvg(page);
    assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="\d+" height="\d+"/);
    assert.ok(dots.length >= 20, 'the SVG holds the dots');
    assert.match(svg, /<text [^>]*>Procrustes distance/);
    await idle(page);
    const box = await (await page.$('#plot')).boundingBox();
    const [x, y] = dots.at(-1);
    await page.mouse.move(box.x + x, box.y + y);
    await dotStatusIs(page, PAIR_NAMED);

    // The other modes draw without an error; the numbers widen the margins.
    for (const toggle of ['#equal-scales', '#to-reference', '#axis-numbers']) {
        await idle(page);
        await page.$eval('#plot', (c) => { c.dataset.drawn = 'false'; });
        await page.click(toggle);
        await page.waitForSelector('#plot[data-drawn="true"]');
    }
    assert.deepEqual(await errorTexts(page), []);

    // The plot options reach the drawing: the pairs were drawn in the
    // colours of their pixels' counts; without density colours every dot
    // has the point colour.
    const dotColours = (text) => new Set([...text.matchAll(/<ellipse [^>]*stroke="([^"]+)"/g)].map((m) => m[1]));
    assert.ok(dotColours(svg).size > 1, 'density colours');
    await idle(page);
    await page.$eval('#plot', (c) => { c.dataset.drawn = 'false'; });
    await page.click('#to-reference');
    await page.waitForSelector('#plot[data-drawn="true"]');
    await idle(page);
    await page.click('#plot-options-button');
    await page.waitForSelector('#plot-options-dialog[open]');
    assert.equal(await page.$eval('[name=DensityColors]', (box) => box.checked), true);
    assert.equal(await page.$eval('[name=EqualAspect]', (box) => box.checked), true);
    await page.click('[name=DensityColors]');
    await page.$eval('#plot', (c) => { c.dataset.drawn = 'false'; });
    await page.click('#plot-options-form button[value=ok]');
    await page.waitForSelector('#plot[data-drawn="true"]');
    assert.equal(dotColours((await plotSvg(page)).svg).size, 1);

    await idle(page);
    await page.click('#save-png');
    const png = await downloaded('ovalis-plot.png');
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    assert.deepEqual([width, height], await page.$eval('#plot', (c) => [c.clientWidth, c.clientHeight]));
    assert.deepEqual(page.pageErrors, []);
    await done(page);
});

// Holds the worker's answers while window.holdAnswers is set, so that a test
// can keep a command pending as long as it needs; releaseAnswers() lets them
// in, in order.
function holdableWorker() {
    const held = [];
    window.holdAnswers = false;
    window.releaseAnswers = () => {
        window.holdAnswers = false;
        for (const deliver of held.splice(0))
            deliver();
    };
    const onmessage = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');
    Object.defineProperty(Worker.prototype, 'onmessage', {
        get() { return onmessage.get.call(this); },
        set(handler) {
            onmessage.set.call(this, (event) => {
                if (window.holdAnswers)
                    held.push(() => handler(event));
                else
                    handler(event);
            });
        },
    });
}

test('a pointer resting on a dot gets its pair named once a command or a scroll is over', async () => {
    const page = await openPage({ beforeLoad: holdableWorker });
    await openData(page, join(examples, 'wings-large-variation.kmx'));
    await compute(page);
    await openPlot(page);
    const { dots } = await plotSvg(page);
    await idle(page);
    const box = await (await page.$('#plot')).boundingBox();
    const viewport = page.viewport();
    // A dot well inside the plot and the window: 40 pixels up or down, it is
    // still on both.
    const inside = ([x, y]) => y > 60 && y < box.height - 60 && box.y + y > 60 && box.y + y < viewport.height - 60 &&
        x > 10 && x < box.width - 10;
    const dot = dots.filter(inside).at(-1);
    assert.ok(dot, 'a dot inside the window');
    const at = { x: box.x + dot[0], y: box.y + dot[1] };
    await page.mouse.move(at.x, at.y);
    await dotStatusIs(page, PAIR_NAMED);
    const pair = await dotStatus(page);

    // The pointer comes to the dot while a command is pending: the pair is
    // named once the command is done.
    await page.mouse.move(1, 1);
    await dotStatusIs(page, '');
    await page.evaluate(() => {
        window.holdAnswers = true;
        document.getElementById('report-clear').click();
    });
    assert.equal(await page.$eval('html', (h) => h.dataset.idle), 'false');
    await page.mouse.move(at.x, at.y);
    await page.evaluate(() => window.releaseAnswers());
    await idle(page);
    await dotStatusIs(page, pair);

    // The page scrolls under a resting pointer until the dot lies under it.
    const room = await page.evaluate(() => document.scrollingElement.scrollHeight - innerHeight - scrollY);
    const by = room >= 40 ? 40 : -40;
    await page.mouse.move(at.x, at.y - by);
    await idle(page);
    await page.waitForFunction((p) => document.getElementById('dot-status').textContent !== p, {}, pair);
    await page.evaluate((top) => window.scrollBy({ top, behavior: 'smooth' }), by);
    await idle(page);
    await dotStatusIs(page, pair);
    assert.deepEqual(page.pageErrors, []);
    await done(page);
});

test('an error in a file names its line, as ovalis-cli does', async () => {
    const page = await openPage();
    const lines = readFileSync(join(examples, 'wings-small-variation.lmk'), 'latin1').split('\r\n');
    lines[17] = lines[17].replace(/^\S+/, '0.5x');  // a coordinate of the second wing
    const bad = join(scratch, 'broken wing.lmk');
    writeFileSync(bad, lines.join('\r\n'), 'latin1');
    const expected = runCli(bad);
    assert.equal(expected.status, 1);
    assert.match(expected.stderr, /^broken wing\.lmk:18: /);
    await openData(page, bad);
    assert.deepEqual(await errorTexts(page), [expected.stderr.trimEnd()]);
    assert.equal(await page.$eval('#data-label', (e) => e.textContent), '<--select file');
    assert.equal(await page.$eval('#compute-button', (b) => b.disabled), true);
    await done(page);
});

test('Cancel stops a long compute and leaves the data ready', async () => {
    const page = await openPage();
    const big = join(scratch, 'big.lmk');
    execFileSync('python3', [join(repo, 'bench', 'analysis', 'make_sample.py'), '6000', big]);
    await openData(page, big);
    await statusIs(page, 'Data ready');
    const reportBefore = await reportText(page);
    await page.click('#compute-button');
    await statusIs(page, 'Computing distances');
    // The page answers while the worker computes.
    await page.click('#options summary');
    assert.equal(await page.$eval('#cancel-button', (b) => b.hidden), false);
    await page.click('#cancel-button');
    await statusIs(page, 'Data ready');
    await idle(page);
    // The report is as before the compute, and then says when it was cancelled.
    await page.waitForFunction(() => [...document.querySelectorAll('#report > *')]
        .some((l) => l.textContent.startsWith('Computation cancelled by the user at ')));
    const reportAfter = await reportText(page);
    assert.ok(reportAfter.startsWith(reportBefore), 'the report is as before the compute');
    assert.match(reportAfter.slice(reportBefore.length), /^Computation cancelled by the user at \d\d:\d\d:\d\d\.\n$/);
    assert.equal(await page.$eval('#compute-button', (b) => b.disabled), false);
    assert.equal(await page.$eval('#gauge', (g) => g.hidden), true);
    // Said as a notice, not as an error.
    assert.deepEqual(await page.$$eval('#errors > div', (boxes) => boxes.map((b) => [b.className, b.getAttribute('role')])),
        [['error notice', 'status']]);
    // The data are there: their centroid sizes save.
    const sizes = (await save(page, 3, 'sizes.csv')).toString('latin1');
    assert.equal(sizes.trimEnd().split('\r\n').length, 6001);
    await done(page);
});

test('a data set beyond the browser\'s memory ends with a message', async () => {
    const page = await openPage();
    // 40,000 specimens: each distance matrix would need 6.4 GB.
    const huge = join(scratch, 'huge.lmk');
    execFileSync('python3', [join(repo, 'bench', 'analysis', 'make_sample.py'), '40000', huge, '3']);
    await openData(page, huge);
    await page.click('#compute-button');
    await page.waitForFunction(() => /\n/.test(document.querySelector('#errors pre')?.textContent), { timeout: 120000 });
    assert.deepEqual(await errorTexts(page),
        ['Out of memory allocating arrays\nThe data set needs more memory than this browser gives the page.']);
    // The data are still loaded, as before the compute; no gauge is left.
    await statusIs(page, 'Data ready');
    await idle(page);
    assert.equal(await page.$eval('#gauge', (g) => g.hidden), true);
    assert.equal(await page.$eval('#compute-button', (b) => b.disabled), false);
    // The page goes on: another file opens and computes.
    await openData(page, join(examples, 'wings-small-variation.lmk'));
    await compute(page);
    await done(page);
});

test('the page asks nothing of other sites, and nothing at all once loaded', async () => {
    const page = await openPage();
    await settled(page, () => page.click('#examples button'));
    await compute(page);
    await openPlot(page);
    await save(page, 5, 'pd.csv');
    await page.click('#report-save');
    await downloaded('ovalis-report.txt');
    for (const { url } of page.requests)
        assert.equal(new URL(url).origin, origin, url);
    const afterReady = page.requests.filter((r) => r.ready && !r.url.startsWith('blob:'));
    assert.deepEqual(afterReady, []);
    assert.deepEqual(served.slice(page.servedBefore), [], 'the server was asked for nothing more');
    // The help page is there to follow.
    const help = await fetch(`${origin}/help/web.html`);
    assert.equal(help.status, 200);
    assert.match(await help.text(), /Ovalis in your browser/);
    assert.equal(await page.$eval('#help-link', (a) => a.getAttribute('href')), 'help/web.html');
    await done(page);
});

// ---- after a fault ------------------------------------------------------------------------------

const labelOf = (page, id) => page.$eval(`#${id}`, (e) => e.textContent);
const disabledSaves = (page) => page.$$eval('[data-save]', (buttons) => buttons.filter((b) => b.disabled).length);

test('a refused reference leaves none loaded, and the compute says it used none', async () => {
    const page = await openPage();
    await page.click('#options summary');
    await page.click('#reference-mode');
    await idle(page);
    await openData(page, join(examples, 'wings-small-variation.lmk'));
    assert.equal(await labelOf(page, 'reference-label'), 'no reference loaded');
    await choose(page, '#reference-input', join(examples, 'wing-reference.lmk'));
    assert.equal(await labelOf(page, 'reference-label'), 'wing-reference.lmk');
    // Another shape: refused, and the good one before it is gone too.
    await choose(page, '#reference-input', join(repo, 'tests', 'core', 'workspace', 'data', 'square-reference.lmk'));
    assert.deepEqual(await errorTexts(page),
        ['square-reference.lmk: The reference has 4 2D landmarks, the data have 12 2D landmarks.']);
    assert.equal(await labelOf(page, 'reference-label'), 'no reference loaded');
    await compute(page);
    const lines = (await reportText(page)).split('\n');
    const chosen = lines.lastIndexOf('Reference file: square-reference.lmk');
    const none = lines.indexOf('No reference is loaded: the specimens are fitted to their own consensus.');
    assert.ok(chosen >= 0 && none > chosen, lines.join('|'));
    // The generalized fit's report otherwise, as ovalis-cli prints it.
    const expected = runCli(join(examples, 'wings-small-variation.lmk')).stdout.split('\n');
    assert.deepEqual(lines.slice(none + 1), expected.slice(expected.indexOf('Alignment projection method = orthogonal') + 1));
    await done(page);
});

test('a failed open after good data leaves nothing to save', async () => {
    const page = await openPage();
    await openData(page, join(examples, 'wings-small-variation.lmk'));
    await compute(page);
    assert.equal(await disabledSaves(page), 0);
    await openData(page, join(repo, 'tests', 'core', 'workspace', 'data', 'two-specimens.lmk'));
    assert.equal((await errorTexts(page)).length, 1);
    assert.equal(await labelOf(page, 'data-label'), '<--select file');
    assert.equal(await disabledSaves(page), 7);
    for (const button of ['#compute-button', '#plot-button'])
        assert.equal(await page.$eval(button, (b) => b.disabled), true, button);
    await done(page);
});

// The specimens of a landmark file as [id, [[x, y(, z)], ...]].
function landmarkSpecimens(path) {
    const specimens = [];
    const lines = readFileSync(path, 'latin1').split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
    for (let i = 0; i < lines.length; ++i) {
        const [key, value] = lines[i].split('=');
        if (/^LM3?$/i.test(key)) {
            const n = parseInt(value, 10);
            specimens.push([String(specimens.length + 1), lines.slice(i + 1, i + 1 + n).map((l) => l.split(/\s+/))]);
            i += n;
        } else if (/^ID$/i.test(key)) {
            specimens.at(-1)[0] = value.trim();
        }
    }
    return specimens;
}

// Files of the other forms made from the examples' landmark files: a wide
// table of the wings, and one markups file per skull.
function formFiles() {
    const folder = mkdtempSync(join(scratch, 'forms-'));
    const wings = landmarkSpecimens(join(examples, 'wings-small-variation.lmk'));
    const header = ['ID', ...wings[0][1].flatMap((_, k) => [`x${k + 1}`, `y${k + 1}`])].join(',');
    const table = [header, ...wings.map(([id, points]) => [id, ...points.flat()].join(','))].join('\n') + '\n';
    writeFileSync(join(folder, 'wings.csv'), table);
    writeFileSync(join(folder, 'wings.dat'), table);
    const skulls = landmarkSpecimens(join(examples, 'skulls-large-variation.lmk')).map(([id, points], k) => {
        const name = join(folder, `${id}-${String(k + 1).padStart(2, '0')}.mrk.json`);
        const controlPoints = points.map((p, j) =>
            ({ id: String(j + 1), label: `F-${j + 1}`, position: p.map(Number), positionStatus: 'defined' }));
        writeFileSync(name, JSON.stringify({ markups: [{ type: 'Fiducial', coordinateSystem: 'RAS', controlPoints }] }));
        return name;
    });
    return { table: join(folder, 'wings.csv'), named: join(folder, 'wings.dat'), skulls: skulls.sort() };
}

test('tables and markups files give the report ovalis-cli prints', async () => {
    const made = formFiles();
    const cases = [
        { what: 'a table', files: [made.table], form: '', options: [] },
        { what: 'a table of another extension, its form chosen', files: [made.named], form: 'table', options: ['--format', 'table'] },
        { what: 'markups files chosen together', files: made.skulls, form: '', options: [] },
        { what: 'markups files read as markups', files: made.skulls, form: 'slicer', options: ['--format', 'slicer'] },
    ];
    const page = await openPage();
    for (const c of cases) {
        await page.click('#report-clear');
        await idle(page);
        await page.select('#data-form', c.form);
        // Given in reverse: the page reads them in name order.
        await settled(page, () => page.$('#data-input').then((i) => i.uploadFile(...[...c.files].reverse())));
        await compute(page);
        const expected = runCli(c.files, c.options);
        assert.equal(expected.status, 0, expected.stderr);
        assert.equal(withoutDateLine(await reportText(page)), withoutDateLine(expected.stdout), c.what);
    }
    // The landmark form named for a table: refused as ovalis-cli refuses it.
    await page.select('#data-form', 'landmark');
    await openData(page, made.named);
    const refused = runCli(made.named, ['--format', 'landmark']);
    assert.notEqual(refused.status, 0);
    assert.deepEqual(await errorTexts(page), [refused.stderr.trimEnd()]);
    // An example (a landmark file) is read by its extension whatever form is
    // chosen.
    await page.select('#data-form', 'matrix');
    await settled(page, () => page.click('#examples button'));
    await statusIs(page, 'Data ready');
    assert.equal(await labelOf(page, 'data-label'), 'skulls-large-variation.lmk');
    assert.deepEqual(page.pageErrors, []);
    await done(page);
});

// Drops the files (name and content) on the page.
const drop = (page, files) => page.evaluate((given) => {
    const transfer = new DataTransfer();
    for (const { name, text } of given)
        transfer.items.add(new File([Uint8Array.from(text, (c) => c.charCodeAt(0))], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
}, files);

test('files dropped together open as one sample', async () => {
    const page = await openPage();
    const names = ['wings-small-variation.lmk', 'wings-large-variation.kmx'];
    const files = names.map((name) => ({ name, text: readFileSync(join(examples, name), 'latin1') }));
    // Two of one name would be one file read twice: refused, nothing opened.
    await drop(page, [files[0], { ...files[1], name: files[0].name }]);
    await page.waitForFunction(() => document.querySelectorAll('#errors pre').length > 0);
    assert.deepEqual(await errorTexts(page),
        ['Two files are named wings-small-variation.lmk: files of one name do not open together.']);
    assert.equal(await labelOf(page, 'data-label'), '<- select file');
    await page.click('#errors button');
    await settled(page, () => drop(page, files));
    await statusIs(page, 'Data ready');
    assert.equal(await labelOf(page, 'data-label'), 'wings-large-variation.kmx and 1 more');
    assert.deepEqual(await errorTexts(page), []);
    await compute(page);
    const expected = runCli([...names].sort().map((name) => join(examples, name)));
    assert.equal(expected.status, 0, expected.stderr);
    assert.equal(withoutDateLine(await reportText(page)), withoutDateLine(expected.stdout));
    await done(page);
});

// ---- offline, installed, and from a folder --------------------------------------------------------

test('the page is kept for offline use, installs as an app and says its version', async () => {
    // The browser's own profile (a private one cannot install), on a server
    // of the test's own, which it ends.
    const own = await serve(site);
    const page = await browser.defaultBrowserContext().newPage();
    const ownOrigin = `http://127.0.0.1:${own.address().port}`;
    await page.goto(`${ownOrigin}/`);
    await page.waitForSelector('html[data-ready="true"]');
    const { version } = JSON.parse(readFileSync(join(site, 'version.json'), 'utf8'));
    assert.match(version, /^\d+\.\d+\+[0-9a-f]{12}$/);
    await page.waitForFunction((v) => document.getElementById('version').textContent === `Version ${v} (works offline)`,
        { timeout: 30000 }, version);
    const client = await page.createCDPSession();
    const manifest = await client.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.equal(JSON.parse(manifest.data).short_name, 'Ovalis');
    const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);

    // The server gone, the page opens again and computes.
    own.closeAllConnections();
    await new Promise((r) => own.close(r));
    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    assert.equal(await page.$eval('#version', (e) => e.textContent), `Version ${version} (works offline)`);
    await settled(page, () => page.click('#examples button'));
    await compute(page);
    await page.close();
});

test('opened as a file the page says it must be served, and how', async () => {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(`file://${join(site, 'index.html')}`);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'This page must be served.',
        { timeout: 30000 });
    const [message] = await errorTexts(page);
    assert.match(message, /node serve\.mjs \./);
    assert.match(message, /node web\/serve\.mjs FOLDER/);
    assert.equal(await page.$eval('#data-button', (b) => b.disabled), true);
    await context.close();
});

test('the server names the addresses to open on the network', async () => {
    const interfaces = {
        lo: [{ address: '127.0.0.1', family: 'IPv4', internal: true }, { address: '::1', family: 'IPv6', internal: true }],
        eth0: [{ address: '192.0.2.7', family: 'IPv4', internal: false },
            { address: 'fe80::1', family: 'IPv6', internal: false }, { address: '2001:db8::7', family: 'IPv6', internal: false }],
    };
    const cases = [
        ['127.0.0.1', ['http://127.0.0.1:8000/']],
        ['0.0.0.0', ['http://127.0.0.1:8000/', 'http://192.0.2.7:8000/']],
        ['::', ['http://[::1]:8000/', 'http://192.0.2.7:8000/', 'http://[2001:db8::7]:8000/']],
    ];
    const { addressesToOpen } = await import('../../web/serve.mjs');
    for (const [host, expected] of cases)
        assert.deepEqual(addressesToOpen(host, 8000, interfaces), expected, host);

    // Listening on every address, it answers on this computer's.
    const child = spawn(process.execPath, [join(repo, 'web', 'serve.mjs'), site, '0', '--host', '0.0.0.0'],
        { stdio: ['ignore', 'pipe', 'inherit'] });
    try {
        let printed = '';
        for await (const chunk of child.stdout) {
            printed += chunk;
            if (printed.includes('\n'))
                break;
        }
        const local = printed.match(/ at (http:\/\/127\.0\.0\.1:\d+\/) /);
        assert.ok(local, printed);
        const response = await fetch(`${local[1]}index.html`);
        assert.equal(response.status, 200);
        assert.match(await response.text(), /<title>Ovalis/);
    } finally {
        child.kill();
    }
});

// ---- the keyboard -------------------------------------------------------------------------------

test('the arrow keys step from dot to dot in pair order, naming each', async () => {
    const page = await openPage();
    await openData(page, join(examples, 'wings-small-variation.lmk'));  // 30 specimens
    await compute(page);
    await page.click('#plot-button');
    await page.waitForSelector('#plot[data-drawn="true"]');
    await page.focus('#plot');
    // The pair named as [i, j], j < i, or [i, 0] for a specimen to the reference.
    const named = () => page.$eval('#dot-status', (e) => {
        const pair = e.textContent.match(/^Specimens (\d+)\b[^;]*? and (\d+)\b[^;]*; Procrustes distance/);
        const one = e.textContent.match(/^Specimen (\d+)\b[^;]*; Distances to the reference: /);
        return pair ? [Number(pair[2]), Number(pair[1])] : one ? [Number(one[1]), 0] : e.textContent;
    });
    const press = async (key, expected) => {
        await page.keyboard.press(key);
        await page.waitForFunction((want) => {
            const text = document.getElementById('dot-status').textContent;
            return want[1] === 0 ? text.startsWith(`Specimen ${want[0]} `) || text.startsWith(`Specimen ${want[0]}; `)
                : new RegExp(`^Specimens ${want[1]}\\b[^;]*? and ${want[0]}\\b`).test(text);
        }, { timeout: 10000 }, expected);
        assert.deepEqual(await named(), expected, `${key} -> ${expected}`);
    };
    const steps = [['ArrowRight', [2, 1]], ['ArrowRight', [3, 1]], ['ArrowRight', [3, 2]], ['ArrowRight', [4, 1]],
        ['ArrowLeft', [3, 2]], ['ArrowDown', [4, 2]], ['ArrowDown', [5, 2]], ['ArrowUp', [4, 2]],
        ['End', [30, 29]], ['ArrowRight', [30, 29]], ['ArrowUp', [29, 28]], ['Home', [2, 1]], ['ArrowLeft', [2, 1]]];
    for (const [key, expected] of steps)
        await press(key, expected);
    // The dot is marked where the plot drew it, inside the canvas.
    const mark = await page.$eval('#dot-mark', (m) => ({ hidden: m.hidden, x: parseFloat(m.style.left), y: parseFloat(m.style.top) }));
    const size = await page.$eval('#plot', (c) => [c.clientWidth, c.clientHeight]);
    assert.equal(mark.hidden, false);
    assert.ok(mark.x > 0 && mark.x < size[0] && mark.y > 0 && mark.y < size[1], JSON.stringify(mark));

    // To the reference the specimens go one by one.
    await page.$eval('#plot', (c) => { c.dataset.drawn = 'false'; });
    await page.click('#to-reference');
    await page.waitForSelector('#plot[data-drawn="true"]');
    await page.focus('#plot');
    for (const [key, expected] of [['ArrowRight', [1, 0]], ['ArrowDown', [2, 0]], ['End', [30, 0]], ['ArrowLeft', [29, 0]]])
        await press(key, expected);
    assert.deepEqual(page.pageErrors, []);
    await done(page);
});

test('focus goes to what a command produced, and the plot scrolls into view once drawn', async () => {
    const page = await openPage();
    await page.setViewport({ width: 1100, height: 500 });
    await openData(page, join(examples, 'wings-large-variation.kmx'));
    await compute(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'report');
    await page.click('#plot-button');
    await page.waitForSelector('#plot[data-drawn="true"]');
    await page.waitForFunction(() => document.activeElement.id === 'plot-title' &&
        Math.abs(document.getElementById('plot-section').getBoundingClientRect().top) < 2, { timeout: 10000 });
    assert.ok(await page.$eval('#plot', (c) => c.clientWidth > 100 && c.clientHeight > 100));
    await done(page);
});

test('on a phone errors show by the status, in view, and the plot options keep their buttons in view', async () => {
    const page = await openPage();
    await page.setViewport({ width: 360, height: 640, isMobile: true, hasTouch: true });
    await openData(page, join(examples, 'wings-small-variation.lmk'));
    await compute(page);
    // Scrolled down to the report's foot, a bad file's error comes into view.
    await page.$eval('#report-section', (s) => s.scrollIntoView({ block: 'end' }));
    await openData(page, join(repo, 'tests', 'core', 'workspace', 'data', 'bad-coordinate.lmk'));
    await page.waitForFunction(() => {
        const box = document.querySelector('#errors .error').getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight;
    }, { timeout: 10000 });
    const [status, errors] = await Promise.all(['#status', '#errors'].map((s) => page.$eval(s, (e) => e.getBoundingClientRect().bottom)));
    assert.ok(errors > status && errors - status < 400, `${status} ${errors}`);
    assert.equal(await page.$eval('#errors .error', (e) => e.getAttribute('role')), 'alert');

    await openData(page, join(examples, 'wings-small-variation.lmk'));
    await compute(page);
    await page.click('#plot-button');
    await page.waitForSelector('#plot[data-drawn="true"]');
    // The plot scrolls into view once drawn: the click waits until it is there.
    await idle(page);
    await page.click('#plot-options-button');
    await page.waitForSelector('#plot-options-dialog[open]');
    const layout = await page.evaluate(() => {
        const inView = (e) => { const r = e.getBoundingClientRect(); return r.top >= 0 && r.bottom <= window.innerHeight; };
        const tops = [...document.querySelectorAll('#plot-options-form fieldset')].map((f) => f.getBoundingClientRect().top);
        return { buttons: [...document.querySelectorAll('#plot-options-form .dialog-buttons button')].every(inView),
            columns: tops.filter((t) => t === tops[0]).length };
    });
    assert.deepEqual(layout, { buttons: true, columns: 2 });
    await done(page);
});

test('a new version of the site waits for the next start', async () => {
    const copy = join(scratch, 'site-copy');
    cpSync(site, copy, { recursive: true });
    const own = await serve(copy);
    const url = `http://127.0.0.1:${own.address().port}/`;
    const context = browser.defaultBrowserContext();
    const versionShown = (page) => page.$eval('#version', (e) => e.textContent);
    let page = await context.newPage();
    await page.goto(url);
    await page.waitForSelector('html[data-ready="true"]');
    const { version } = JSON.parse(readFileSync(join(copy, 'version.json'), 'utf8'));
    await page.waitForFunction((v) => document.getElementById('version').textContent === `Version ${v} (works offline)`,
        { timeout: 30000 }, version);
    assert.equal(await page.$eval('#update-note', (n) => n.hidden), true);

    // The site changes: on the next visit the new version is fetched and
    // waits, the old one still running.
    const next = '1.36+000000000000';
    writeFileSync(join(copy, 'version.json'), JSON.stringify({ version: next }));
    const worker = readFileSync(join(copy, 'service-worker.js'), 'utf8');
    writeFileSync(join(copy, 'service-worker.js'), worker.replace(/^const VERSION = .*$/m, `const VERSION = ${JSON.stringify(next)};`));
    await page.reload();
    await page.waitForSelector('html[data-ready="true"]');
    await page.waitForSelector('#update-note:not([hidden])', { timeout: 30000 });
    assert.equal(await versionShown(page), `Version ${version} (works offline)`);

    // Once no page of the old version is open, the next start runs the new one.
    await page.close();
    let shown = '';
    for (let start = 0; start < 20 && shown !== `Version ${next} (works offline)`; ++start) {
        page = await context.newPage();
        await page.goto(url);
        await page.waitForSelector('html[data-ready="true"]');
        await page.waitForFunction(() => document.getElementById('version').textContent !== '', { timeout: 30000 });
        shown = await versionShown(page);
        await page.close();
    }
    assert.equal(shown, `Version ${next} (works offline)`);
    own.closeAllConnections();
    own.close();
});
