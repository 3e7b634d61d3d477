// The main page's plug-in points: views by name, and hooks that later views attach to.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {HOOKS, createRegistry} = require('../../ui/main/registry.js');

test('a hook runs its listeners in the order they came, with what it carries', () => {
  const registry = createRegistry();
  const heard = [];
  registry.on('afterTranslation', (answer) => heard.push(['first', answer]));
  registry.on('afterTranslation', (answer) => heard.push(['second', answer]));
  registry.on('profileChanged', (profile) => heard.push(['profile', profile]));
  registry.run('afterTranslation', {text: 'hi'});
  registry.run('profileChanged', 'legal');
  registry.run('historyChanged'); // nobody listens: nothing happens
  assert.deepEqual(heard, [['first', {text: 'hi'}], ['second', {text: 'hi'}], ['profile', 'legal']]);
});

test('a listener that throws leaves the others and the caller alone', () => {
  const registry = createRegistry();
  const heard = [];
  registry.on('favsChanged', () => { throw new Error('broken view'); });
  registry.on('favsChanged', () => heard.push('after'));
  const errors = console.error;
  console.error = () => {};
  try {
    registry.run('favsChanged');
  } finally {
    console.error = errors;
  }
  assert.deepEqual(heard, ['after']);
});

test('only the listed hooks exist, and a name is no hook by being misspelt', () => {
  const registry = createRegistry();
  assert.deepEqual(HOOKS, ['afterTranslation', 'profileChanged', 'afterShotShown', 'historyChanged', 'favsChanged',
    'favsWritten', 'settingsChanged']);
  assert.throws(() => registry.on('afterTranslate', () => {}), /unknown hook: afterTranslate/);
  assert.throws(() => registry.run('renderHistory'), /unknown hook: renderHistory/);
  assert.throws(() => registry.on('afterTranslation', 'not a function'), /not a function/);
});

test('views by name: entered when switched to, each name once', () => {
  const registry = createRegistry();
  let entered = 0;
  registry.addView('settings', {entered: () => { entered += 1; }});
  registry.addView('history', {});
  assert.equal(registry.hasView('settings'), true);
  assert.equal(registry.hasView('account'), false);
  registry.entered('settings');
  registry.entered('history'); // a view without an entry step
  registry.entered('translate'); // no view registered
  assert.equal(entered, 1);
  assert.throws(() => registry.addView('settings', {}), /view added twice: settings/);
});
