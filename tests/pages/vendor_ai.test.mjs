// The vendor's AI translation as the three pages use it: one request, each page's own texts
// and result.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {vendorAiTranslate, vendorBase, VENDOR_API_BASE} = require('../../ui/vendor_ai.js');

const conf = {sourceLang: 'auto', targetLang: 'ja', profile: 'academic', glossary: [{src: 'a', dst: 'b'}]};

function translate(page, reply, {auth = {token: 'tk'}, base} = {}) {
  const calls = [];
  const cloudFetch = async (url, options) => {
    calls.push({url, ...options});
    if (reply instanceof Error) throw reply;
    return reply;
  };
  return {calls, done: vendorAiTranslate(page, {auth, base, cloudFetch, text: 'hello', conf})};
}

const outcome = (promise) => promise.then((value) => ({value}), (e) => ({error: e.message}));

test('one request through the cloud proxy, to the page\'s cloud address, with the login', async () => {
  for (const page of ['main', 'float', 'inplace']) {
    const {calls, done} = translate(page, {ok: true, text: 'こんにちは'}, {base: 'https://cloud.example//'});
    await done;
    assert.deepEqual(calls, [{url: 'https://cloud.example/api/v1/translate/ai', method: 'POST', token: 'tk',
      body: {text: 'hello', source_lang: 'auto', target_lang: 'ja', profile: 'academic', glossary: [{src: 'a', dst: 'b'}]}}], page);
  }
  const {calls, done} = translate('float', {ok: true, text: 'x'});
  await done;
  assert.equal(calls[0].url, VENDOR_API_BASE + '/api/v1/translate/ai');
  assert.equal(vendorBase(''), VENDOR_API_BASE);
  const bare = vendorAiTranslate('inplace', {auth: {token: 't'}, cloudFetch: async (url, o) => ({text: ' y ', o}),
    text: 't', conf: {targetLang: 'en'}});
  assert.equal(await bare, 'y');
});

test('each page keeps its own texts and result', async () => {
  const cases = [
    // [page, reply, auth, outcome]
    ['main', {ok: true, text: '译文', channel: 'gpt', quota: {daily_limit: 5}}, undefined,
      {value: {text: '译文', detected: '', engine: '官方 AI · gpt', quota: {daily_limit: 5}}}],
    ['main', {ok: true, text: '译文'}, undefined, {value: {text: '译文', detected: '', engine: '官方 AI', quota: undefined}}],
    ['main', {text: '译文'}, undefined, {error: '官方 AI 未返回译文'}],
    ['main', {ok: false, error: '额度已用完'}, undefined, {error: '额度已用完'}],
    ['main', null, undefined, {error: '官方 AI 未返回译文'}],
    ['main', {ok: true, text: 'x'}, null, {error: 'AI 翻译需要登录会员账号，或在设置中填写自备 API Key'}],
    ['main', {ok: true, text: 'x'}, {token: ''}, {error: 'AI 翻译需要登录会员账号，或在设置中填写自备 API Key'}],
    ['float', {text: '  译文 ', detected: 'en'}, undefined, {value: {text: '译文', detected: 'en'}}],
    ['float', {ok: true, text: '   '}, undefined, {error: '会员 AI 未返回译文'}],
    ['float', {ok: false, message: '服务维护中'}, undefined, {error: '服务维护中'}],
    ['float', {error: '登录已过期', text: 'x'}, undefined, {error: '登录已过期'}],
    ['float', {ok: true, text: 'x'}, {}, {error: '会员 AI 翻译需要先登录，或在设置中填写自备 API Key'}],
    ['inplace', {text: ' 译文\n'}, undefined, {value: '译文'}],
    ['inplace', {}, undefined, {error: '会员 AI 未返回译文'}],
    ['inplace', {ok: true, text: 'x'}, null, {error: '会员 AI 翻译需要先登录，或在设置中填写自备 API Key'}],
    ['inplace', new Error('网络连接失败'), undefined, {error: '网络连接失败'}],
  ];
  for (const [page, reply, auth, expected] of cases) {
    const login = auth === undefined ? {token: 'tk'} : auth;
    const {calls, done} = translate(page, reply, {auth: login});
    assert.deepEqual(await outcome(done), expected, page + ' ' + JSON.stringify(reply));
    assert.equal(calls.length, login && login.token ? 1 : 0, 'a request only with a login');
  }
});
