// The web edition's compute against ovalis-cli on one thread, in the same
// run: n 2D specimens of 30 landmarks (bench/analysis/make_sample.py), read
// and computed in headless Chromium as a user would (the file through the
// file input, then Compute), and by `ovalis-cli --threads 1 --quiet` on the
// same file. Prints the best of a few runs of each and their ratio, and the
// site's size. Goal: the browser within 2.5 times the native time.
//
//   node bench/web/web_bench.mjs [--n 2000] [--runs 3] [--site build-web/site]
//                                [--cli build-bench/src/cli/ovalis-cli]
//
// Uses the puppeteer-core of tests/web (npm ci there) and Debian's chromium.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { serve } from '../../web/serve.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const { values } = parseArgs({
    options: { n: { type: 'string' }, runs: { type: 'string' }, site: { type: 'string' }, cli: { type: 'string' } },
});
const n = Number(values.n || 2000);
const runs = Number(values.runs || 3);
const site = resolve(values.site || join(repo, 'build-web', 'site'));
const cli = resolve(values.cli || [join(repo, 'build-bench', 'src', 'cli', 'ovalis-cli'),
    join(repo, 'build', 'src', 'cli', 'ovalis-cli')].find(existsSync) || 'ovalis-cli');
const require = createRequire(join(repo, 'tests', 'web', 'package.json'));
const { default: puppeteer } = await import(pathToFileURL(require.resolve('puppeteer-core')));

function folderBytes(folder) {
    let total = 0;
    for (const entry of readdirSync(folder, { withFileTypes: true }))
        total += entry.isDirectory() ? folderBytes(join(folder, entry.name)) : statSync(join(folder, entry.name)).size;
    return total;
}

const scratch = mkdtempSync(join(tmpdir(), 'ovalis-web-bench-'));
const data = join(scratch, `s${n}.lmk`);
execFileSync('python3', [join(repo, 'bench', 'analysis', 'make_sample.py'), String(n), data]);

// Native: the whole run of ovalis-cli (reading, compute), best of runs.
let native = Infinity;
for (let k = 0; k <= runs; ++k) {
    const start = process.hrtime.bigint();
    const r = spawnSync(cli, ['--threads', '1', '--quiet', data], { env: { ...process.env, XDG_CONFIG_HOME: scratch } });
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (r.status !== 0)
        throw new Error(`ovalis-cli failed: ${r.stderr}`);
    if (k > 0)  // the first run warms the file cache
        native = Math.min(native, seconds);
}

// The browser: reading the file and computing, best of runs, each on a
// fresh page.
const server = await serve(site);
const browser = await puppeteer.launch({
    executablePath: process.env.OVALIS_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', `--user-data-dir=${join(scratch, 'profile')}`],
});
let web = Infinity, webCompute = Infinity;
try {
    for (let k = 0; k <= runs; ++k) {
        const page = await browser.newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/`);
        await page.waitForSelector('html[data-ready="true"]');
        // The times as the page sees them: from the file chosen to the data
        // ready, from the click on Compute to the results.
        await page.evaluate(() => {
            const t = (window.benchTimes = {});
            document.getElementById('data-input').addEventListener('change', () => { t.chosen = performance.now(); }, true);
            document.getElementById('compute-button').addEventListener('click', () => { t.clicked = performance.now(); }, true);
            new MutationObserver(() => {
                const status = document.getElementById('status').textContent;
                if (status === 'Data ready' && !t.ready)
                    t.ready = performance.now();
                if (status === 'Results exist')
                    t.results = performance.now();
            }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
        });
        await (await page.$('#data-input')).uploadFile(data);
        await page.waitForFunction(() => window.benchTimes.ready && !document.body.classList.contains('busy'),
            { timeout: 600000 });
        await page.click('#compute-button');
        await page.waitForFunction(() => window.benchTimes.results, { timeout: 600000 });
        const t = await page.evaluate(() => window.benchTimes);
        await page.close();
        if (k > 0) {  // the first run warms the browser
            web = Math.min(web, (t.ready - t.chosen + t.results - t.clicked) / 1000);
            webCompute = Math.min(webCompute, (t.results - t.clicked) / 1000);
        }
    }
} finally {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
}

const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const wasm = statSync(join(site, 'ovalis.wasm')).size;
console.log(`n = ${n} 2D specimens of 30 landmarks, best of ${runs} runs`);
console.log(`  ovalis-cli --threads 1 (read + compute): ${native.toFixed(3)} s   (${cli})`);
console.log(`  browser (read + compute):                ${web.toFixed(3)} s   (compute alone ${webCompute.toFixed(3)} s)`);
console.log(`  browser / native:                        ${(web / native).toFixed(2)}   (goal: at most 2.50)`);
console.log(`site: ${kib(folderBytes(site))} in all, of which ovalis.wasm ${kib(wasm)}`);
