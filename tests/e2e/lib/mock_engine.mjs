// A loopback stand-in for the free engine: Google's web endpoint answers "[target] text",
// every other engine fails, so a wrong route shows instead of passing quietly. Returns the
// environment that points every engine host at it.
import {createServer} from 'node:http';

// The request's form: the address's query, and for a POST (the engine's form for a text too
// long for an address) the form-encoded body's members over it.
async function formOf(req, url) {
  const form = new URLSearchParams(url.searchParams);
  if (req.method !== 'POST') return form;
  const chunks = [];
  for await (const chunk of req) chunks.push(chunk);
  for (const [name, value] of new URLSearchParams(Buffer.concat(chunks).toString('utf8'))) form.set(name, value);
  return form;
}

// translate(q, tl) gives Google's answer for a text, when a test needs one it can tell apart;
// replyMs holds each answer back that long, as a remote engine would.
export async function startMockEngine(onClose, {translate = (q, tl) => `[${tl}] ${q}`, replyMs = 0} = {}) {
  const requests = [];
  // Every request by path, with the key it carried, for tests that look at which engine and
  // key a page sent.
  const seen = [];
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const form = await formOf(req, url);
    seen.push({path: url.pathname, authorization: req.headers.authorization || ''});
    // Kept as it arrives: what a test counts was asked before any answer went back.
    if (url.pathname === '/translate_a/single') requests.push(form.get('q'));
    if (replyMs > 0) await new Promise((r) => setTimeout(r, replyMs));
    res.setHeader('Content-Type', 'application/json');
    if (url.pathname === '/translate_a/single') {
      const q = form.get('q');
      res.end(JSON.stringify([[[translate(q, form.get('tl')), q, null, null]], null, 'en']));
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
  return {env, requests, seen};
}
