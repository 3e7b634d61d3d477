// What the stalled-service test and its benchmark share: a loopback service that reads every
// request and never answers, the engine settings that reach it, and a line of text the page
// draws itself for OCR.
import {createServer} from 'node:http';

export const STALL_SETTINGS = {engine: 'google', sourceLang: 'auto', targetLang: 'zh-CN', deeplKey: '',
  openaiKey: '', openaiBase: '', openaiModel: '', profile: 'general', glossary: []};

// {env, port, requests(), close()}: env points every engine host at the service.
export async function startSilentService() {
  let requests = 0;
  const server = createServer((req) => {
    req.resume();
    req.on('end', () => { ++requests; });
  });
  server.maxConnections = 10000;
  await new Promise((r) => server.listen({port: 0, host: '127.0.0.1', backlog: 1024}, r));
  const base = `http://127.0.0.1:${server.address().port}`;
  const env = {no_proxy: '127.0.0.1,localhost'};
  for (const name of ['GOOGLE', 'YOUDAO', 'VENDOR', 'DEEPL_FREE', 'DEEPL_PRO', 'OPENAI']) env['QL_BASE_' + name] = base;
  return {
    env,
    port: server.address().port,
    requests: () => requests,
    close: () => {
      server.closeAllConnections();
      server.close();
    },
  };
}

// Evaluated in a page: "hello world" drawn on white, as a PNG data address.
export const TEXT_IMAGE_SCRIPT = `(() => {
  const canvas = document.createElement('canvas');
  canvas.width = 480;
  canvas.height = 120;
  const g = canvas.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, canvas.width, canvas.height);
  g.fillStyle = '#000';
  g.font = '56px sans-serif';
  g.fillText('hello world', 20, 80);
  return canvas.toDataURL('image/png');
})()`;

// Evaluated in a page: puts `count` translations in flight without waiting for them; each
// that settles counts in window.__stalled.settled.
export const stallScript = (count) => `(() => {
  window.__stalled = {settled: 0};
  for (let i = 0; i < ${count}; ++i) {
    window.quorlin.netTranslate('hello ' + i, ${JSON.stringify(STALL_SETTINGS)})
        .finally(() => { ++window.__stalled.settled; }).catch(() => {});
  }
  return true;
})()`;
