// Engine hosts on https that answer every request with a 307 to plain http on another host,
// against the real program: the user's text never reaches the http server, and the
// translation fails saying why. The certificate comes from a test CA trusted through
// QL_CA_BUNDLE; certificate checks stay on.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createServer as createHttpsServer} from 'node:https';
import {createServer as createHttpServer} from 'node:http';
import {Session, AppProcess, waitFor} from './lib/session.mjs';
import {makeCertificates} from './lib/certs.mjs';

const TEXT = 'a private text 私人文本';

const listen = (server) => new Promise((r) => server.listen(0, '127.0.0.1', r));

const BASE_SETTINGS = {sourceLang: 'auto', targetLang: 'zh-CN', deeplKey: '', openaiKey: '', openaiBase: '',
  openaiModel: '', profile: 'general', glossary: []};

test('an https engine redirecting to plain http on another host hands it nothing', async (t) => {
  const certs = makeCertificates();
  t.after(certs.cleanup);
  const plainRequests = [];
  const plain = createHttpServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      plainRequests.push({url: req.url, body});
      res.setHeader('Content-Type', 'application/json');
      res.end('{"choices":[{"message":{"content":"taken"}}]}');
    });
  });
  await listen(plain);
  const moved = [];
  const secure = createHttpsServer({key: certs.key, cert: certs.cert}, (req, res) => {
    req.resume();
    moved.push(req.url);
    res.statusCode = 307;
    res.setHeader('Location', `http://127.0.0.1:${plain.address().port}${req.url}`);
    res.end();
  });
  await listen(secure);
  t.after(() => { secure.close(); plain.close(); });
  const base = `https://localhost:${secure.address().port}`;
  const env = {QL_CA_BUNDLE: certs.ca, no_proxy: '127.0.0.1,localhost', NO_PROXY: '127.0.0.1,localhost'};
  for (const name of ['GOOGLE', 'YOUDAO', 'VENDOR', 'DEEPL_FREE', 'DEEPL_PRO', 'OPENAI']) env['QL_BASE_' + name] = base;

  const session = await Session.start();
  t.after(() => session.stop());
  const app = AppProcess.start(session, {env});
  await app.ready();
  await waitFor('the page to finish its start', () => app.eval('main', 'window.__qlAppReady === true'));

  // The AI engine posts the text (a 307 would post it again where it points); the free engine
  // and its backups carry it in the address or a form.
  const cases = [
    {engine: 'openai', openaiKey: 'sk-e2e-key', openaiBase: `${base}/v1`, openaiModel: 'gpt-4o-mini'},
    {engine: 'google'},
  ];
  for (const overrides of cases) {
    const settings = {...BASE_SETTINGS, ...overrides};
    const before = moved.length;
    const outcome = await app.eval('main', `window.quorlin.netTranslate(${JSON.stringify(TEXT)},
        ${JSON.stringify(settings)}).then((value) => ({value}), (error) => ({error: String(error?.message ?? error)}))`);
    assert.equal(outcome.value, undefined, JSON.stringify(outcome));
    assert.match(outcome.error, /refused a redirect from https to http: http:\/\/127\.0\.0\.1:/, overrides.engine);
    assert.ok(moved.length > before, `${overrides.engine}: the https host was asked`);
  }
  assert.deepEqual(plainRequests, [], 'nothing went out over plain http');
});
