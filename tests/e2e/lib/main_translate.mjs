// A translation in the main window as a user starts it, for tests that look at what the
// status line says once it ended.
import {waitFor} from './session.mjs';

// Translates the text (an expression of the page's) and gives the status line once done.
export async function translateInMain(app, textExpression) {
  await app.eval('main', `(() => {
    document.getElementById('status').textContent = '';
    const source = document.getElementById('source-text');
    source.value = ${textExpression};
    source.dispatchEvent(new Event('input'));
    document.getElementById('btn-go').click();
    return true;
  })()`);
  return waitFor('the translation to end', async () => {
    const [text, busy] = await app.eval('main',
        "[document.getElementById('status').textContent, document.getElementById('btn-go').disabled]");
    return !busy && text !== '' && text !== '翻译中…' && text;
  }, 60000);
}
