// One Chromium for a test file and a fresh page per test, with the shell stub installed.
import assert from 'node:assert/strict';
import {chromium} from 'playwright-core';
import {startPageServer} from './page_server.mjs';
import {installShellStub} from './shell_stub.mjs';

const CHROMIUM_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function startHarness() {
  const server = await startPageServer();
  const browser = await chromium.launch({executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS});
  return {
    async close() {
      await browser.close();
      await server.close();
    },
    // options: label, storage, replies, speech (see the stub), clock, viewport; page (a page
    // of ui/) or path (a page of ui/ or a fixture under /fixtures/), with ready (a script that
    // is true once it has started) for pages that do not set __qlAppReady.
    async open(t, options = {}) {
      const context = await browser.newContext({viewport: options.viewport || {width: 980, height: 600}});
      t.after(() => context.close());
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      if (options.clock) await page.clock.install();
      await page.addInitScript(installShellStub, {
        label: options.label || 'main',
        storage: options.storage || {},
        replies: options.replies || {},
        speech: options.speech || 'record',
      });
      await page.goto(server.origin + (options.path || '/' + (options.page || 'index.html')));
      await page.waitForFunction(options.ready || (() => window.__qlAppReady === true));
      // Nothing the page did was blocked by its content policy, and no script failed.
      page.assertClean = async () => {
        assert.deepEqual(await page.evaluate(() => window.__stub.violations), []);
        assert.deepEqual(errors, []);
      };
      return page;
    },
  };
}

export const text = (page, selector) => page.locator(selector).innerText();
export const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), key);
export const invoked = (page, cmd) => page.evaluate((c) => window.__stub.invoked(c), cmd);
export const settle = (page, n, outcome, cmd = 'net_translate') =>
  page.evaluate(([c, i, o]) => window.__stub.settle(c, i, o), [cmd, n, outcome]);
export const emit = (page, name, payload) =>
  page.evaluate(([n, p]) => window.__stub.emit(n, p), [name, payload]);
// Lets every promise the page has queued run out (one task later), independent of any clock.
export const flush = (page) => page.evaluate(() => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve();
  channel.port2.postMessage(0);
}));
