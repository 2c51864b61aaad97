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
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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

// ovalis-cli on a copy of file in a folder of its own, with a settings file
// of its own; returns its output and the folder.
function runCli(file, options = [], extraFiles = []) {
    const folder = mkdtempSync(join(scratch, 'cli-'));
    for (const f of [file, ...extraFiles])
        copyFileSync(f, join(folder, f.split('/').pop()));
    const r = spawnSync(cli, [...options, file.split('/').pop()], {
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
    await page.waitForFunction(() => document.querySelectorAll('#errors pre').length >= 2, { timeout: 120000 });
    assert.deepEqual(await errorTexts(page),
        ['The data set needs more memory than this browser gives the page.', 'Out of memory allocating arrays']);
    await idle(page);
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
