// The float page's companion: mounts the chosen skin on the ball, offers the skin row in the
// panel, and follows choices made in other windows. Needs skins.js, sprite_pet.js and
// pet_icon.js first (and store.js, for the page's `store`). The page calls
// QuorlinPet.startFloatPet({host, picker, onRefused}) once; onRefused(text) hears a choice
// the store did not keep.
(function (root) {
  'use strict';

  const PICKER_TIP = '选择桌面伙伴形象（悬浮球上右键也可切换）';

  function startFloatPet({host, picker = null, win = root, doc = root.document, store = win.store,
    onRefused = () => {}}) {
    const {SKINS, SKIN_KEY, findSkin, loadSkinPref, saveSkinPref, SpritePet, mountIconPet} = win.QuorlinPet;
    let currentId = loadSkinPref(win.localStorage);
    let sprite = null;
    // Counts mounts: a skin that finishes loading after a later choice was made gives way to
    // it, so the last choice is what the ball, the row and the stored id all show.
    let mountSerial = 0;
    let pendingMounts = 0;

    const setPet = (pet) => {
      win.__pet = pet;
    };

    // A new animal's first pose must load before the icon goes, so a broken skin leaves
    // the ball as it was.
    function preload(skin) {
      return new Promise((resolve, reject) => {
        const image = new win.Image();
        image.onload = resolve;
        image.onerror = () => reject(new Error(`图片加载失败: ${image.src}`));
        image.src = `${skin.animation}_idle.webp`;
      });
    }

    // True once the skin shows; false when it failed or a later mount overtook it.
    async function mountSkin(skin) {
      const serial = ++mountSerial;
      const overtaken = () => serial !== mountSerial;
      pendingMounts += 1;
      try {
        if (skin.icon) {
          if (sprite) sprite.destroy();
          sprite = null;
          if (win.__pet && win.__pet.destroy) win.__pet.destroy();
          setPet(mountIconPet(host, doc));
          return true;
        }
        if (!sprite) {
          await preload(skin);
          if (overtaken()) return false;
          if (win.__pet && win.__pet.destroy) win.__pet.destroy();
          doc.body.classList.remove('pet-icon');
          sprite = new SpritePet(host, {skin, document: doc});
          setPet(sprite);
          await sprite.ready;
        } else {
          doc.body.classList.remove('pet-icon');
          await sprite.setSkin(skin);
        }
        return !overtaken();
      } catch (error) {
        if (overtaken()) return false;
        console.error('形象加载失败:', skin.id, error);
        return false;
      } finally {
        pendingMounts -= 1;
      }
    }

    // A stored id that is no skin shows the first one, and stays stored until the user picks.
    const shownId = () => (findSkin(currentId) || SKINS[0]).id;

    function buildSkinPicker() {
      if (!picker) return;
      picker.title = PICKER_TIP;
      picker.replaceChildren(...SKINS.map((skin) => {
        const button = doc.createElement('button');
        button.type = 'button';
        button.className = skin.id === shownId() ? 'pet-skin on' : 'pet-skin';
        button.dataset.skin = skin.id;
        button.title = '切换为' + skin.name;
        const avatar = doc.createElement('img');
        avatar.alt = '';
        avatar.draggable = false;
        avatar.addEventListener('error', () => {
          const glyph = doc.createElement('span');
          glyph.className = 'pet-skin-glyph';
          glyph.textContent = skin.emoji || skin.name.charAt(0);
          avatar.replaceWith(glyph);
        });
        avatar.src = skin.avatar;
        const name = doc.createElement('span');
        name.className = 'pet-skin-name';
        name.textContent = skin.name;
        button.append(avatar, name);
        button.addEventListener('click', () => switchSkin(skin.id));
        return button;
      }));
    }

    // save: the choice is made here and stored here; a choice another window made and stored
    // (its event, its storage write) is only shown. A choice the store refuses gives the ball
    // back to the stored skin.
    async function switchSkin(id, {save = true} = {}) {
      const skin = findSkin(id);
      // The current skin again while another is loading takes the ball back from that one.
      if (!skin || (id === currentId && pendingMounts === 0)) return false;
      if (!(await mountSkin(skin))) return false;
      if (save) {
        try {
          await saveSkinPref(id, store);
        } catch (error) {
          onRefused('桌面伙伴形象未能保存：' + ((error && (error.reason || error.message)) || error));
          await mountSkin(findSkin(currentId) || SKINS[0]);
          return false;
        }
      }
      currentId = id;
      buildSkinPicker();
      if (sprite && win.__pet === sprite) sprite.setState('happy');
      return true;
    }

    win.__petSwitchSkin = switchSkin;
    win.__petSetVisible = (visible) => {
      if (!win.__pet) return;
      if (visible) win.__pet.resume();
      else win.__pet.pause();
    };

    const shell = win.__QUORLIN__;
    if (shell && shell.event) {
      shell.event.listen('skin-changed', (event) => {
        if (event && event.payload) switchSkin(String(event.payload), {save: false});
      }).catch((e) => console.error(e));
    }
    win.addEventListener('storage', (event) => {
      if (event.key === SKIN_KEY && event.newValue && event.newValue !== currentId) switchSkin(event.newValue, {save: false});
    });

    buildSkinPicker();
    const mounted = mountSkin(findSkin(currentId) || SKINS[0]);
    return {mounted, switchSkin, currentId: () => currentId};
  }

  const api = {startFloatPet};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) root.QuorlinPet = Object.assign(root.QuorlinPet || {}, api);
})(typeof window !== 'undefined' ? window : globalThis);
