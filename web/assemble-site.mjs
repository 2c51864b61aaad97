// Puts the static site together: the page, the worker (the module's loader,
// the shared code and the worker's own), the module, the help pages and the
// example data in one examples.json (base64), which the page reads as it
// loads.
//
//   node assemble-site.mjs --source REPO --module BUILD/ovalis --site OUT
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

const { values } = parseArgs({ options: { source: { type: 'string' }, module: { type: 'string' }, site: { type: 'string' } } });
const { source, module, site } = values;
if (!source || !module || !site)
    throw new Error('usage: assemble-site.mjs --source REPO --module BUILD/ovalis --site OUT');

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
