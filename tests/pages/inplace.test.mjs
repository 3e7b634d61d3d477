// The in-place card's rules without a window: the numbered batch request and how its answer
// is read, the re-asks and the member-AI rule, the box themes and the font sizes.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const batch = require('../../ui/inplace/batch.js');
const draw = require('../../ui/inplace/draw.js');

const blocks = (...texts) => texts.map((text) => ({text, x: 0, y: 0, width: 10, height: 10}));

test('each block goes on its own numbered line, line breaks folded', () => {
  assert.equal(batch.batchRequest(blocks('Hello', 'World\r\n\nwide', 'Bye')), '[1] Hello\n[2] World wide\n[3] Bye');
  assert.equal(batch.batchRequest(blocks('  a \n', 'b')), '[1] a\n[2] b');
});

test('the answer is read by its numbers, else line by line', () => {
  const cases = [
    ['square brackets, one a line', '[1] 你好\n[2] 世界\n[3] 再见', 3, ['你好', '世界', '再见']],
    ['full-width brackets on one line', '【1】你好【2】世界【3】再见', 3, ['你好', '世界', '再见']],
    ['spaces inside the brackets', '[ 1 ]  a \n【 2】b', 2, ['a', 'b']],
    ['a later number replaces an earlier one', '[1] a\n[2] b\n[1] c', 2, ['c', 'b']],
    ['a bracket inside a translation cuts it', '[1] x [y] z\n[2] w', 2, ['x', 'w']],
    ['out-of-range and zero numbers fill nothing', '[0] a\n[5] b\n[2] c\nd', 3, ['', 'c', '']],
    ['plain lines without numbers', '你好\n\n 世界 \n再见\n', 3, ['你好', '世界', '再见']],
    ['lines with other markers', '1. 你好\n2、世界\n【3 再见', 3, ['你好', '世界', '再见']],
    ['a marker alone keeps its line', '1.\n[2] b', 2, ['1.', 'b']],
    ['numbers found win over the lines', 'x\n[2] b', 2, ['x', 'b']],
    ['two lines for three blocks leave the gaps', 'a\nb', 3, ['', '', '']],
    ['nothing at all', '', 2, ['', '']],
  ];
  for (const [what, answer, count, want] of cases) assert.deepEqual(batch.parseBatchReply(answer, count), want, what);
});

// A translate function that answers from a table and records what it was asked.
function engine(answers) {
  const asked = [];
  const translate = async (text) => {
    asked.push(text);
    const answer = answers(text, asked.length);
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return {asked, translate};
}

test('one block goes alone and unchanged, its answer trimmed', async () => {
  const e = engine(() => '  你好\n世界 ');
  assert.deepEqual(await batch.translateBlocks(blocks('Hello\nWorld'), e.translate, 'google'), ['你好\n世界']);
  assert.deepEqual(e.asked, ['Hello\nWorld']);
});

test('up to four missing blocks are asked for singly, five or more are not', async () => {
  const ten = blocks(...Array.from({length: 10}, (_, i) => 'b' + (i + 1)));
  const numbered = (skip) => (text) => (text.startsWith('[1]')
    ? ten.map((b, i) => (skip.includes(i) ? '' : '[' + (i + 1) + '] t' + (i + 1))).filter(Boolean).join('\n')
    : ' single ' + text + ' ');
  const two = engine(numbered([3, 7]));
  const got = await batch.translateBlocks(ten, two.translate, 'google');
  assert.deepEqual(two.asked.slice(1).sort(), ['b4', 'b8']);
  assert.equal(got[3], ' single b4 ', 'a re-ask is taken as returned');
  assert.equal(got[0], 't1');
  const six = engine(numbered([0, 1, 2, 3, 4, 5]));
  const left = await batch.translateBlocks(ten, six.translate, 'google');
  assert.equal(six.asked.length, 1, 'no re-asks');
  assert.deepEqual(left.slice(0, 7), ['', '', '', '', '', '', 't7']);
  assert.equal(batch.joinTranslations(ten, left).split('\n\n').slice(5, 7).join('|'), 'b6|t7');
});

test('re-asks run at the same time', async () => {
  let open = 0;
  let most = 0;
  const translate = async (text) => {
    if (text.startsWith('[1]')) return '[1] a';
    open++;
    most = Math.max(most, open);
    await new Promise((r) => setTimeout(r, 5));
    open--;
    return 'x';
  };
  await batch.translateBlocks(blocks('a', 'b', 'c'), translate, 'google');
  assert.equal(most, 2);
});

test('a failed re-ask leaves its block empty, except with member AI', async () => {
  const answers = (text) => (text.startsWith('[1]') ? '[1] a\n[3] c' : new Error('down'));
  const free = engine(answers);
  assert.deepEqual(await batch.translateBlocks(blocks('A', 'B', 'C'), free.translate, 'google'), ['a', '', 'c']);
  await assert.rejects(batch.translateBlocks(blocks('A', 'B', 'C'), engine(answers).translate, 'openai'),
      {message: 'down'});
});

test('member AI fails the pass when any block stays empty', async () => {
  const blank = engine((text) => (text.startsWith('[1]') ? '[1] a\n[2] b' : ''));
  await assert.rejects(batch.translateBlocks(blocks('A', 'B', 'C'), blank.translate, 'openai'),
      {message: batch.MEMBER_AI_INCOMPLETE});
  await assert.rejects(batch.translateBlocks(blocks('A'), engine(() => ' ').translate, 'openai'),
      {message: '会员 AI 未完成全部文字翻译，请重试；已阻止切换到普通机翻'});
  const seven = blocks('1', '2', '3', '4', '5', '6', '7');
  await assert.rejects(batch.translateBlocks(seven, engine(() => '[1] a').translate, 'openai'),
      {message: batch.MEMBER_AI_INCOMPLETE});
});

test('the engine label names the engine and counts the blocks', () => {
  assert.equal(batch.engineLabel('google', 3), 'RapidOCR · 免费翻译 (3处译文)');
  assert.equal(batch.engineLabel(undefined, 1), 'RapidOCR · 免费翻译 (1处译文)');
  assert.equal(batch.engineLabel('deepl', 2), 'RapidOCR · deepl (2处译文)');
  assert.equal(batch.engineLabel('youdao'), 'RapidOCR · youdao');
});

test('the box takes the background around the block, not the letter under its centre', () => {
  // A picture of w x h in one colour, with a block of another colour (the "letters") inside.
  const picture = (w, h, paper, ink, inked) => {
    const pixels = new Uint8ClampedArray(w * h * 4);
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) pixels.set([...(inked(x, y) ? ink : paper), 255], (y * w + x) * 4);
    }
    return pixels;
  };
  const black = [0, 0, 0];
  const white = [255, 255, 255];
  // A 20 x 10 line of bold text: its box is the ink, the paper 2 px around it.
  const line = {x: 4, y: 3, width: 12, height: 4};
  const inLine = (x, y) => x >= 4 && x < 16 && y >= 3 && y < 7;
  const cases = [
    ['dark text on white', picture(20, 10, white, black, inLine), 20, line, 'light'],
    ['light text on black', picture(20, 10, black, white, inLine), 20, line, 'dark'],
    // A stroke through a box edge is a few pixels of its outline: the median keeps the paper.
    ['a stroke across the outline', picture(20, 10, white, black, (x, y) => inLine(x, y) || x === 10), 20, line,
      'light'],
    ['a block at the edge of the picture', picture(20, 10, black, white, inLine), 20,
      {x: 0, y: 0, width: 20, height: 10}, 'dark'],
    ['a block outside the picture', picture(2, 1, black, black, () => false), 2, {x: 5, y: 5, width: 1, height: 1},
      'light'],
    ['a block before the picture', picture(2, 1, black, black, () => false), 2, {x: -9, y: 0, width: 1, height: 1},
      'light'],
    ['no pixel data', null, 2, {x: 0, y: 0, width: 1, height: 1}, 'light'],
    // Luminance weights: pure green (149.7) is light, pure red (76.2) dark.
    ['pure green', picture(1, 1, [0, 255, 0], black, () => false), 1, {x: 0, y: 0, width: 1, height: 1}, 'light'],
    ['pure red', picture(1, 1, [255, 0, 0], black, () => false), 1, {x: 0, y: 0, width: 1, height: 1}, 'dark'],
  ];
  for (const [what, pixels, width, block, theme] of cases) assert.equal(draw.themeAt(pixels, width, block), theme, what);
});

test('the overlay font fits the box as shown', () => {
  const natural = {W: 400, H: 100, shownW: 400, shownH: 100};
  const cases = [
    ['two Latin letters in a 200 x 20 box', {width: 200, height: 20}, 'Hi', natural, 14.4],
    ['20 CJK characters in 100 px at 20 px first', {width: 100, height: 250 / 9}, '你'.repeat(20), natural, 11.2],
    ['a tall box is capped', {width: 400, height: 90}, 'a', natural, 32],
    ['a low box keeps the floor', {width: 200, height: 5}, 'a', natural, 9.5],
    ['the picture shown at half size', {width: 200, height: 40}, 'Hi', {...natural, shownW: 200, shownH: 50}, 14.4],
    ['a picture not laid out yet counts as 300 x 200', {width: 400, height: 20}, 'Hi', {...natural, shownW: 0, shownH: 0},
      28.8],
  ];
  for (const [what, block, text, shown, want] of cases) assert.equal(draw.overlayFontSize(block, text, shown), want, what);
  assert.equal(draw.estimatedWidth('你'.repeat(20), 20), 400);
});

test('the composed picture sizes its text by the block and wraps by characters', () => {
  const perChar = (text, font) => Array.from(text).length * Number.parseFloat(font.split(' ')[1]) * 0.6;
  const near = (got, want, what) => assert.ok(Math.abs(got - want) < 1e-9, what + ': ' + got);
  near(draw.composedLayout({width: 500, height: 20}, 'ok', perChar).size, 14.4, 'a 20 px block');
  assert.equal(draw.composedLayout({width: 500, height: 80}, 'ok', perChar).size, 42, 'the cap');
  assert.equal(draw.composedLayout({width: 500, height: 5}, 'ok', perChar).size, 10);
  const shrunk = draw.composedLayout({width: 60, height: 20}, 'abcdefg', perChar);
  near(shrunk.size, 0.88 * 14.4, 'too wide: a smaller size');
  assert.deepEqual(shrunk.lines, ['abcdefg']);
  assert.equal(shrunk.bgH, 20);
  const wrapped = draw.composedLayout({width: 30, height: 20}, '😀bcdefgh', perChar);
  assert.equal(wrapped.font, draw.canvasFont(wrapped.size));
  assert.match(wrapped.font, /^600 12\.67\d*px "Noto Sans CJK SC"/);
  assert.deepEqual(wrapped.lines, ['😀bc', 'def', 'gh'], 'split by code points');
  near(wrapped.bgH, 3 * 1.25 * 0.88 * 14.4 + 4, 'three lines high');
  assert.deepEqual(draw.composedLayout({width: 10, height: 20}, 'ab', () => 1000).lines, ['a', 'b'],
      'a line holds one character at least');
});

test('the tooltip keeps clear of the window edges', () => {
  assert.deepEqual(draw.tooltipPosition(100, 100, 800, 600), {left: 112, top: 112});
  assert.deepEqual(draw.tooltipPosition(700, 560, 800, 600), {left: 440, top: 500});
  assert.deepEqual(draw.tooltipPosition(200, 30, 300, 80), {left: 8, top: 8});
});
