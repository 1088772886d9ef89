// Serves a folder on 127.0.0.1 with the types browsers insist on (a .wasm
// must come as application/wasm to compile while it downloads). For trying
// the browser edition and for its tests; any static host serves the same.
//
//   node serve.mjs FOLDER [PORT]     (PORT 0: any free port, printed)
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, resolve, sep} from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.exe': 'application/octet-stream',
};

export function serve(folder, port = 0) {
  const root = resolve(folder);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, {'Content-Type': kTypes[extname(file).toLowerCase()] || 'application/octet-stream',
                          'Cache-Control': 'no-cache'});
      res.end(body);
    } catch {
      res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found\n');
    }
  });
  return new Promise((ok) => server.listen(port, '127.0.0.1', () => ok(server)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [folder, port] = process.argv.slice(2);
  const server = await serve(folder || '.', Number(port || 8017));
  console.log(`kelvo: serving ${resolve(folder || '.')} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
}
