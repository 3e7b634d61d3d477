// The basic skin: the application's badge drawn inline (the same drawing as the program's
// icon, icons/quorlin.svg), with a look per state instead of animation files.
(function (root) {
  'use strict';

  const ICON_MARKUP = `<svg class="ql-ic" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1024 1024" aria-hidden="true">
  <defs>
    <filter id="qli-shadow" x="-20%" y="-20%" width="140%" height="140%" color-interpolation-filters="sRGB">
      <feGaussianBlur in="SourceAlpha" stdDeviation="21"/>
      <feOffset dy="36" result="blur"/>
      <feFlood flood-color="#1e1060" flood-opacity="0.38"/>
      <feComposite in2="blur" operator="in"/>
      <feMerge>
        <feMergeNode/>
        <feMergeNode in="SourceGraphic"/>
      </feMerge>
    </filter>
  </defs>
  <rect x="64" y="64" width="896" height="896" rx="208" ry="208" fill="#5B3DF5" filter="url(#qli-shadow)"/>
  <circle cx="496" cy="496" r="208" fill="none" stroke="#FFFFFF" stroke-width="124"/>
  <path d="M588 588 L744 744" fill="none" stroke="#FFFFFF" stroke-width="124" stroke-linecap="butt"/>
  <path d="M640 228 H792 V380 Z" fill="#FF5A3C" stroke="#FF5A3C" stroke-width="28" stroke-linejoin="round"/>
  <path d="M640 228 L792 380 H716 Z" fill="#E04A2F"/>
</svg>`;

  const LOOKS = {excited: 'ql-ic-excited', working: 'ql-ic-working', sad: 'ql-ic-sad', happy: 'ql-ic-happy'};

  // Puts the badge into host and returns the renderer the float page keeps as window.__pet.
  function mountIconPet(host, doc = root.document) {
    doc.body.classList.add('pet-icon');
    host.innerHTML = ICON_MARKUP;
    const icon = host.querySelector('.ql-ic');
    const pet = {
      icon,
      ready: Promise.resolve(true),
      // A look stays until the next state: the badge has no timed return.
      setState(state) {
        for (const look of Object.values(LOOKS)) icon.classList.remove(look);
        if (Object.prototype.hasOwnProperty.call(LOOKS, state)) icon.classList.add(LOOKS[state]);
      },
      showLove() {
        pet.setState('happy');
      },
      resume() {},
      pause() {},
      destroy() {
        icon.remove();
        doc.body.classList.remove('pet-icon');
      },
    };
    return pet;
  }

  const api = {ICON_MARKUP, mountIconPet};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) root.QuorlinPet = Object.assign(root.QuorlinPet || {}, api);
})(typeof window !== 'undefined' ? window : globalThis);
