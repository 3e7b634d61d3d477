import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {extractImageRef, classifyDrop, acceptsClipboardText} = require('../../ui/float/intake.js');

function transfer({files = [], data = {}} = {}) {
  return {files, getData: (type) => data[type] || ''};
}

test('extractImageRef: data URLs, image addresses among words, nothing else', () => {
  const cases = [
    ['data:image/png;base64,iVBOR', {data: 'data:image/png;base64,iVBOR'}],
    ['  DATA:IMAGE/SVG+XML;BASE64,PHN2 ', {data: 'DATA:IMAGE/SVG+XML;BASE64,PHN2'}],
    ['look at https://img.example.com/a/b.JPG?w=2&h=3 please', {url: 'https://img.example.com/a/b.JPG?w=2&h=3'}],
    ['"http://x.org/p.webp"', {url: 'http://x.org/p.webp'}],
    ['https://x.org/p.png.bak/q.avif', {url: 'https://x.org/p.png.bak/q.avif'}],
    ['https://x.org/page.html', null],
    ['https://x.org/a.pngx', null],
    ['ftp://x.org/a.png', null],
    // Punctuation after an address, ASCII or full-width, closes it; so do brackets and a fragment.
    ['Look at https://x.com/a.png, it is nice', {url: 'https://x.com/a.png'}],
    ['图片 https://x.com/a.png，请看', {url: 'https://x.com/a.png'}],
    ['(https://x.com/a.png)', {url: 'https://x.com/a.png'}],
    ['…见 https://x.com/a.png。', {url: 'https://x.com/a.png'}],
    ['「https://x.com/a.gif」', {url: 'https://x.com/a.gif'}],
    ['https://x.com/photo.jpeg#frag', {url: 'https://x.com/photo.jpeg'}],
    ['is it https://x.com/a.png? yes', {url: 'https://x.com/a.png'}],
    ['https://x.com/a.png?w=1, then', {url: 'https://x.com/a.png?w=1'}],
    ['[https://x.com/File_(1).png]', {url: 'https://x.com/File_(1).png'}],
    ['见https://x.com/page，图https://y.com/b.gif！', {url: 'https://y.com/b.gif'}],
    ['https://x.org/a.png.html', null],
    ['https://x.org/a.png,b', null],
    ['data:text/plain;base64,AAAA', null],
    ['', null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(extractImageRef(text), expected, text);
});

test('classifyDrop: image file first, then a web image, then text, else nothing', () => {
  const png = {name: 'shot.png', type: 'image/png'};
  const txt = {name: 'a.txt', type: 'text/plain'};
  assert.deepEqual(classifyDrop(transfer({files: [txt, png]})), {kind: 'file', file: png});
  assert.deepEqual(classifyDrop(transfer({data: {'text/uri-list': 'https://a.com/x\r\nhttps://b', 'text/html': '<IMG src=x>'}})),
    {kind: 'image', payload: {url: 'https://a.com/x'}, name: '网页图片'});
  assert.deepEqual(classifyDrop(transfer({data: {'text/uri-list': 'https://a.com/x', 'text/plain': 'hello'}})),
    {kind: 'text', text: 'hello'});
  assert.deepEqual(classifyDrop(transfer({data: {'text/plain': ' see https://a.com/i.gif '}})),
    {kind: 'image', payload: {url: 'https://a.com/i.gif'}, name: '网页图片'});
  assert.deepEqual(classifyDrop(transfer({files: [txt]})), {kind: 'none'});
  assert.deepEqual(classifyDrop(transfer()), {kind: 'none'});
});

test('clipboard auto-translate takes 1 to 5000 UTF-16 units of non-blank text', () => {
  assert.equal(acceptsClipboardText('a'.repeat(5000)), true);
  assert.equal(acceptsClipboardText('a'.repeat(5001)), false);
  assert.equal(acceptsClipboardText('😀'.repeat(2500)), true);
  assert.equal(acceptsClipboardText('😀'.repeat(2501)), false);
  assert.equal(acceptsClipboardText(' \n\t'), false);
  assert.equal(acceptsClipboardText(null), false);
});
