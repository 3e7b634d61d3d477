import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readFileSync, readdirSync} from 'node:fs';
import {join, relative} from 'node:path';

const ui = new URL('../../ui/', import.meta.url).pathname;
const shared = 'fonts.css';

function pageFiles(dir) {
  return readdirSync(dir, {withFileTypes: true}).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return pageFiles(path);
    return /\.(html|css|js)$/.test(entry.name) ? [path] : [];
  });
}

// The font families a text names in quotes inside font and font-family declarations.
function namedFamilies(text) {
  const families = [];
  for (const [, value] of text.matchAll(/font(?:-family)?\s*:\s*([^;}]*)/g)) {
    for (const [, name] of value.matchAll(/["']([^"']+)["']/g)) families.push(name);
  }
  return families;
}

// A family named outside the shared stack, or one that is not installed, costs a fontconfig
// fall-back search when a page first lays out its text.
test('only the shared font stack names font families', () => {
  const naming = pageFiles(ui)
    .filter((file) => relative(ui, file) !== shared)
    .filter((file) => namedFamilies(readFileSync(file, 'utf8')).length > 0)
    .map((file) => relative(ui, file));
  assert.deepEqual(naming, []);
});

test('every family of the shared stack is installed', () => {
  const stack = namedFamilies(readFileSync(join(ui, shared), 'utf8'));
  assert.ok(stack.includes('Noto Sans CJK SC') && stack.includes('Noto Color Emoji'), stack.join());
  const installed = new Set(
    execFileSync('fc-list', [':', 'family'], {encoding: 'utf8'})
      .split('\n')
      .flatMap((line) => line.split(',')),
  );
  assert.deepEqual(stack.filter((family) => !installed.has(family)), []);
});

test('every page with a body links the shared stack', () => {
  const pages = readdirSync(ui).filter((name) => name.endsWith('.html'));
  const unlinked = pages.filter((name) => {
    const html = readFileSync(join(ui, name), 'utf8');
    const empty = /<body>\s*<\/body>/.test(html);
    return !empty && !html.includes(`<link rel="stylesheet" href="${shared}">`);
  });
  assert.deepEqual(unlinked, []);
});

// A canvas takes no CSS variable, so the card's composed picture writes the stack out.
test('the composed picture draws with the shared stack', () => {
  const stack = readFileSync(join(ui, shared), 'utf8').match(/--font:\s*([^;]+);/)[1].trim();
  const drawn = readFileSync(join(ui, 'inplace', 'draw.js'), 'utf8').match(/FONT_FAMILY = '([^']+)'/)[1];
  assert.equal(drawn, stack);
});

// The program cuts fontconfig's alias list for these names only (src/core/page_fonts.hpp): a
// family of the stack left out of that list costs each first use at a new size again.
test('the native list of page families is the shared stack without its generic family', () => {
  const stack = namedFamilies(readFileSync(join(ui, shared), 'utf8'));
  const header = readFileSync(new URL('../../src/core/page_fonts.hpp', import.meta.url), 'utf8');
  const list = header.match(/kPageFontFamilies\s*=\s*\{([^}]*)\}/)[1];
  assert.deepEqual([...list.matchAll(/"([^"]+)"/g)].map(([, name]) => name), stack);
});
