// Serves the page folder over loopback the way the program does: its content policy as a
// header (scripts only from files, styles only from files or with the page's nonce).
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {existsSync} from 'node:fs';
import {join, normalize, resolve, dirname, extname} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..', '..');
const uiDir = join(repoRoot, 'ui');
// The bundled cipher is built, not kept in the tree; the store works without it (unsealed).
const vendorDir = join(repoRoot, 'build', 'test', 'generated', 'ui-vendor');
// Small pages of the tests' own, under /fixtures/, for page parts that have no page of
// their own in ui/.
const fixtureDir = join(here, '..', 'fixtures');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.svg': 'image/svg+xml',
};

function filePath(urlPath) {
  const rel = normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, '');
  if (rel.startsWith('..')) return null;
  if (rel.startsWith('fixtures/')) {
    const path = join(fixtureDir, rel.slice('fixtures/'.length));
    return path.startsWith(fixtureDir) && existsSync(path) ? path : null;
  }
  for (const root of [uiDir, vendorDir]) {
    const path = join(root, rel);
    if (path.startsWith(root) && existsSync(path)) return path;
  }
  return null;
}

export async function startPageServer() {
  let served = 0;
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const path = filePath(url.pathname === '/' ? '/index.html' : url.pathname);
    if (!path) {
      res.statusCode = 404;
      res.end();
      return;
    }
    let body = await readFile(path);
    const type = TYPES[extname(path)] || 'application/octet-stream';
    if (type.startsWith('text/html')) {
      const nonce = 'n' + (++served) + 'x' + Math.random().toString(36).slice(2);
      body = body.toString('utf8').replaceAll('__QL_STYLE_NONCE__', nonce);
      res.setHeader('Content-Security-Policy',
          "default-src 'self'; base-uri 'none'; object-src 'none'; script-src 'self'; " +
          `style-src 'self' 'nonce-${nonce}'; img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'`);
    }
    res.setHeader('Content-Type', type);
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((r) => server.close(r)),
  };
}
