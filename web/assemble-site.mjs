// Puts the static site together: the page, the worker (the module's loader,
// the shared code and the worker's own), the module, the help pages, the
// example data in one examples.json (base64), which the page reads as it
// loads, the app's manifest and icon, and the service worker that keeps
// the site for offline use under a version named after its contents. The
// server (serve.mjs) comes along, for a copy of the folder to be served.
//
//   node assemble-site.mjs --source REPO --module BUILD/ovalis --site OUT --version X.Y
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { parseArgs } from 'node:util';

const { values } = parseArgs({ options: { source: { type: 'string' }, module: { type: 'string' }, site: { type: 'string' },
    version: { type: 'string' } } });
const { source, module, site, version } = values;
if (!source || !module || !site || !version)
    throw new Error('usage: assemble-site.mjs --source REPO --module BUILD/ovalis --site OUT --version X.Y');

rmSync(site, { recursive: true, force: true });
mkdirSync(join(site, 'help'), { recursive: true });

const page = join(source, 'web', 'site');
for (const name of readdirSync(page))
    copyFileSync(join(page, name), join(site, name));

for (const name of readdirSync(join(source, 'help')))
    copyFileSync(join(source, 'help', name), join(site, 'help', name));
copyFileSync(join(source, 'web', 'help', 'web.html'), join(site, 'help', 'web.html'));

const examples = [];
for (const name of readdirSync(join(source, 'examples')).filter((n) => /\.(lmk|kmx)$/i.test(n)).sort()) {
    examples.push({ name, data: readFileSync(join(source, 'examples', name)).toString('base64') });
}
writeFileSync(join(site, 'examples.json'), JSON.stringify(examples));

writeFileSync(join(site, 'ovalis-worker.js'), [
    readFileSync(`${module}.js`, 'utf8'),
    readFileSync(join(page, 'common.js'), 'utf8'),
    readFileSync(join(source, 'web', 'worker', 'worker.js'), 'utf8'),
].join('\n'));
copyFileSync(`${module}.wasm`, join(site, 'ovalis.wasm'));
copyFileSync(join(source, 'src', 'gui', 'icons', 'ovalis.svg'), join(site, 'ovalis.svg'));
copyFileSync(join(source, 'web', 'serve.mjs'), join(site, 'serve.mjs'));

// Every file the page can ask for, in a fixed order; the version is the
// program's and a digest of them all, so any change is a new version.
const OFFLINE = 'service-worker.js';
const listed = (folder) => readdirSync(folder).sort().flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? listed(path) : [relative(site, path).split(sep).join('/')];
});
const files = listed(site).filter((name) => name !== 'serve.mjs');
const digest = createHash('sha256');
for (const name of files)
    digest.update(`${name}\0`).update(readFileSync(join(site, name)));
const siteVersion = `${version}+${digest.digest('hex').slice(0, 12)}`;
writeFileSync(join(site, 'version.json'), JSON.stringify({ version: siteVersion }));
writeFileSync(join(site, OFFLINE), [
    `const VERSION = ${JSON.stringify(siteVersion)};`,
    `const FILES = ${JSON.stringify(['./', ...files, 'version.json'])};`,
    readFileSync(join(source, 'web', 'worker', OFFLINE), 'utf8'),
].join('\n'));
