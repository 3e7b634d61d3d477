// The quick menu's page: pointer and keys choose an entry, the native side carries it out.
// It talks to the shell's page API directly (this page has no bridge).
(function () {
  'use strict';

  const FOCUS_GRACE_MS = 350;
  const SKIN_KEY = 'ql_pet_skin';
  const shell = window.__QUORLIN__;
  const card = document.getElementById('menu-card');
  const avatar = document.getElementById('menu-avatar');
  const items = Array.from(document.querySelectorAll('.menu-item'));
  // The grace time is measured on the page's monotonic clock: the wall clock may be set back
  // while the menu is open (a clock kept in local time put right), and the grace would then
  // last until it caught up.
  let openedAt = performance.now();
  let active = -1;

  function setActive(index) {
    items.forEach((item, i) => item.classList.toggle('is-active', i === index));
    active = index;
    if (index >= 0) items[index].focus({preventScroll: true});
  }

  function hideOwnWindow() {
    try {
      const own = shell && shell.window.getCurrentWindow();
      if (own) own.hide().catch(() => {});
    } catch (e) {
      // The menu hides itself again on the next action; nothing else depends on it.
    }
  }

  function triggerAction(action) {
    hideOwnWindow();
    if (shell) shell.core.invoke('float_menu_action', {action}).catch(() => {});
  }

  function skinId() {
    try {
      return localStorage.getItem(SKIN_KEY) || 'basic';
    } catch (e) {
      return 'basic';
    }
  }

  items.forEach((item, index) => {
    item.addEventListener('mousemove', () => {
      if (active !== index) setActive(index);
    });
    item.addEventListener('click', () => triggerAction(item.dataset.action));
  });

  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      triggerAction('close');
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      setActive(active < 0 ? 0 : (active + 1) % items.length);
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setActive((active - 1 + items.length) % items.length);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (active >= 0) triggerAction(items[active].dataset.action);
    }
  });

  window.addEventListener('blur', () => {
    if (performance.now() - openedAt >= FOCUS_GRACE_MS) triggerAction('close');
  });

  function onOpened() {
    openedAt = performance.now();
    setActive(-1);
    if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
    card.classList.remove('is-entering');
    void card.offsetWidth; // restarts the entrance instead of continuing it
    card.classList.add('is-entering');
    avatar.src = `pet/avatars/${skinId()}.png`;
  }

  avatar.addEventListener('error', () => {
    if (!avatar.src.endsWith('/basic.png')) avatar.src = 'pet/avatars/basic.png';
  });

  if (shell) shell.event.listen('menu-opened', onOpened).catch(() => {});
  avatar.src = `pet/avatars/${skinId()}.png`;
})();
