// Serves a folder of static files: the web edition's site, for a browser on
// this computer (127.0.0.1, the default) and for the tests, or with
// --host 0.0.0.0 for a phone or tablet on the same network, which then can
// read every file of the folder. Files only (no listings), GET and HEAD
// only, nothing outside the folder.
//
//   node serve.mjs FOLDER [PORT] [--host ADDRESS]   (port 0 or none: any free port)
import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import { networkInterfaces } from 'node:os';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.webmanifest': 'application/manifest+json',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.lmk': 'text/plain; charset=windows-1252',
    '.kmx': 'text/plain; charset=windows-1252',
};

// Starts serving root; resolves to the server once it listens.
export function serve(root, port = 0, host = '127.0.0.1') {
    const base = resolve(root);
    const server = createServer(async (request, response) => {
        const send = (status, text) => {
            response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
            response.end(request.method === 'HEAD' ? undefined : text);
        };
        if (request.method !== 'GET' && request.method !== 'HEAD')
            return send(405, 'Method not allowed\n');
        let path;
        try {
            path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        } catch {
            return send(400, 'Bad request\n');
        }
        if (path.endsWith('/'))
            path += 'index.html';
        const file = resolve(join(base, path));
        if (!file.startsWith(base + sep) || path.includes('\0'))
            return send(404, 'Not found\n');
        try {
            const stat = await fs.stat(file);
            if (!stat.isFile())
                return send(404, 'Not found\n');
            response.writeHead(200, {
                'Content-Type': TYPES[extname(file).toLowerCase()] || 'application/octet-stream',
                'Content-Length': stat.size,
                'X-Content-Type-Options': 'nosniff',
                'Cache-Control': 'no-cache',
            });
            if (request.method === 'HEAD')
                return response.end();
            createReadStream(file).pipe(response);
        } catch {
            send(404, 'Not found\n');
        }
    });
    return new Promise((resolveServer, reject) => {
        server.once('error', reject);
        server.listen(port, host, () => resolveServer(server));
    });
}

// The addresses to open for a server listening on host: on every address
// ("0.0.0.0", "::") those of this computer's network interfaces.
export function addressesToOpen(host, port, interfaces = networkInterfaces()) {
    const url = (address) => `http://${address.includes(':') ? `[${address}]` : address}:${port}/`;
    if (host !== '0.0.0.0' && host !== '::')
        return [url(host)];
    const external = Object.values(interfaces).flat()
        .filter((i) => !i.internal && (i.family === 'IPv4' || (host === '::' && !i.address.startsWith('fe80'))))
        .map((i) => url(i.address));
    return [url(host === '::' ? '::1' : '127.0.0.1'), ...external];
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    let parsed;
    try {
        parsed = parseArgs({ allowPositionals: true, options: { host: { type: 'string', default: '127.0.0.1' } } });
    } catch (error) {
        parsed = { positionals: [], error };
    }
    const [root, port] = parsed.positionals;
    if (!root || parsed.positionals.length > 2) {
        console.error('usage: node serve.mjs FOLDER [PORT] [--host ADDRESS]');
        process.exit(2);
    }
    const { host } = parsed.values;
    const server = await serve(root, Number(port || 0), host).catch((error) => {
        console.error(error.code === 'EADDRINUSE' ? `Port ${port} is in use; name another one.` : error.message);
        process.exit(1);
    });
    const [first, ...others] = addressesToOpen(host, server.address().port);
    console.log(`Serving ${resolve(root)} at ${first} (Ctrl+C ends it)`);
    for (const address of others)
        console.log(`  on the network: ${address}`);
}
