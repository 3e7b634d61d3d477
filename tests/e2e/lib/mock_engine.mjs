// A loopback stand-in for the free engine: Google's web endpoint answers "[target] text",
// every other engine fails, so a wrong route shows instead of passing quietly. Returns the
// environment that points every engine host at it.
import {createServer} from 'node:http';

// translate(q, tl) gives Google's answer for a text, when a test needs one it can tell apart.
export async function startMockEngine(onClose, {translate = (q, tl) => `[${tl}] ${q}`} = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    res.setHeader('Content-Type', 'application/json');
    if (url.pathname === '/translate_a/single') {
      const q = url.searchParams.get('q');
      requests.push(q);
      res.end(JSON.stringify([[[translate(q, url.searchParams.get('tl')), q, null, null]], null, 'en']));
    } else {
      res.statusCode = 503;
      res.end('{"ok":false,"message":"mock: not this engine"}');
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  onClose(() => server.close());
  const base = `http://127.0.0.1:${server.address().port}`;
  const env = {no_proxy: '127.0.0.1,localhost'};
  for (const name of ['GOOGLE', 'YOUDAO', 'VENDOR', 'DEEPL_FREE', 'DEEPL_PRO', 'OPENAI']) env['QL_BASE_' + name] = base;
  return {env, requests};
}
