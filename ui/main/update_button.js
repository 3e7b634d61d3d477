// "检查更新" in the settings view: one manual check through the bridge, its outcome on the tip
// line below the version.
(function (root) {
  'use strict';
  const main = (root.QuorlinMain = root.QuorlinMain || {});

  const IDLE_TIP = '点击右侧按钮可主动查询最新版本';

  main.installUpdateButton = function installUpdateButton(ctx) {
    const button = ctx.el('btn-check-update');
    const tip = ctx.el('update-tip');
    const show = (text, tone) => {
      tip.textContent = text;
      tip.dataset.tone = tone;
    };
    button.addEventListener('click', async () => {
      if (!ctx.desktop) {
        show('检查更新仅桌面客户端可用', 'error');
        return;
      }
      show('正在检测最新版本…', 'busy');
      button.disabled = true;
      try {
        await ctx.bridge.checkAppUpdate();
        show(IDLE_TIP, 'idle');
      } catch (error) {
        const text = error && typeof error === 'object' && error.message ? error.message : String(error ?? '');
        show('检测失败: ' + (text || '网络连接超时'), 'error');
      } finally {
        button.disabled = false;
      }
    });
  };
})(typeof window !== 'undefined' ? window : globalThis);
