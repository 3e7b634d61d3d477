// The desktop companion's skins, states and stored choice. Shared by the float page's pet,
// the quick menu's header and the main page's skin picker; loads as a plain script (window
// global QuorlinPet) and as a CommonJS module for node's tests.
(function (root) {
  'use strict';

  // Pet files live beside this script; the pages refer to them from wherever they load it.
  const here = typeof document !== 'undefined' && document.currentScript && document.currentScript.src;
  const base = here ? new URL('.', here).href : 'pet/';
  const at = (file) => base + file;

  const skin = (id, name, emoji, animation) => Object.freeze(Object.assign(
      {id, name, emoji, avatar: at(`avatars/${id}.png`)},
      animation ? {animation: at(`animations/${animation}`)} : {icon: true}));

  const SKINS = Object.freeze([
    skin('basic', '基础图标', '译', null),
    skin('cat', '皇冠小猫', '🐱', 'kitten'),
    skin('dragon', '薄荷小龙', '🐉', 'dragon'),
    skin('rabbit', '樱粉小兔', '🐰', 'bunny'),
    skin('panda', '软萌熊猫', '🐼', 'panda'),
    skin('fox', '蜜桃小狐', '🦊', 'fox'),
    skin('unicorn', '星角独角兽', '🦄', 'unicorn'),
  ]);

  const PET_STATE = Object.freeze({
    IDLE: 'idle', EXCITED: 'excited', WORKING: 'working', HAPPY: 'happy', SAD: 'sad', SLEEP: 'sleep',
  });

  const STATE_POSE = Object.freeze({
    idle: 'idle', excited: 'wave', working: 'notice', happy: 'celebrate', sad: 'idle', sleep: 'sleep',
    love: 'love',
  });

  const POSES = Object.freeze(['idle', 'wave', 'celebrate', 'notice', 'sleep', 'love']);

  // The states that fall back to idle by themselves, after this long.
  const TEMPORARY_STATE_MS = Object.freeze({excited: 1800, happy: 2200, sad: 1800, love: 2200});

  const SKIN_KEY = 'ql_pet_skin';
  const SPEECH_BUBBLE = at('ui/speech_bubble.png');

  const findSkin = (id) => SKINS.find((s) => s.id === id) || null;
  const posePath = (s, pose) => `${s.animation}_${pose}.webp`;

  function defaultStorage() {
    return typeof localStorage !== 'undefined' ? localStorage : null;
  }

  function loadSkinPref(storage = defaultStorage()) {
    try {
      const id = storage && storage.getItem(SKIN_KEY);
      return id || 'basic';
    } catch (e) {
      return 'basic';
    }
  }

  // Stores the id through the page's store, which asks the disk first; a promise that rejects
  // with the store's refusal, when nothing was stored.
  function saveSkinPref(id, store) {
    return store.commit(SKIN_KEY, String(id));
  }

  const api = {SKINS, PET_STATE, STATE_POSE, POSES, TEMPORARY_STATE_MS, SKIN_KEY, SPEECH_BUBBLE,
    findSkin, posePath, loadSkinPref, saveSkinPref};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) root.QuorlinPet = Object.assign(root.QuorlinPet || {}, api);
})(typeof window !== 'undefined' ? window : globalThis);
