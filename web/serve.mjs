// Serves a folder of static files on this computer only (127.0.0.1): the web
// edition's site, for a browser on the same machine and for the tests.
// Files only (no listings), GET and HEAD only, nothing outside the folder.
//
//   node serve.mjs FOLDER [PORT]     (port 0 or none: any free port)
import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.lmk': 'text/plain; charset=windows-1252',
    '.kmx': 'text/plain; charset=windows-1252',
};

// Starts serving root; resolves to the server once it listens.
export function serve(root, port = 0) {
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
        server.listen(port, '127.0.0.1', () => resolveServer(server));
    });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const [root, port] = process.argv.slice(2);
    if (!root) {
        console.error('usage: node serve.mjs FOLDER [PORT]');
        process.exit(2);
    }
    const server = await serve(root, Number(port || 0)).catch((error) => {
        console.error(error.code === 'EADDRINUSE' ? `Port ${port} is in use; name another one.` : error.message);
        process.exit(1);
    });
    console.log(`Serving ${resolve(root)} at http://127.0.0.1:${server.address().port}/ (Ctrl+C ends it)`);
}
