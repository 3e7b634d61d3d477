// SpritePet: an animal skin drawn from its pre-rendered animated poses, with the states the
// float page sets, the temporary states' return to idle, and the ambient blink and fidget.
// Needs skins.js first (in a page) or beside it (node).
(function (root) {
  'use strict';

  const skins = typeof module === 'object' && module.exports ? require('./skins.js') : root.QuorlinPet;
  const {STATE_POSE, POSES, TEMPORARY_STATE_MS, SPEECH_BUBBLE, findSkin, posePath} = skins;

  const BLINK_AFTER_MS = 2800;
  const BLINK_SPREAD_MS = 3200;
  const BLINK_MS = 125;
  const FIDGET_AFTER_MS = 7800;
  const FIDGET_SPREAD_MS = 6200;
  const FIDGET_MS = 950;
  const POSE_MARK_MS = 300;

  function loadImageElement(src) {
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = () => reject(new Error(`图片加载失败: ${src}`));
      image.src = src;
    });
  }

  class SpritePet {
    // options: skin (an entry of SKINS or its id); for tests also document, loadImage(src)
    // -> promise, and random() -> 0..1.
    constructor(container, options = {}) {
      const doc = options.document || root.document;
      this._loadImage = options.loadImage || loadImageElement;
      this._random = options.random || Math.random;
      this.container = typeof container === 'string' ? doc.querySelector(container) : container;
      this.skin = null;
      this.state = 'idle';
      this._timers = {temporary: null, blink: null, blinkEnd: null, fidget: null, poseMark: null};
      this._blinking = false;
      this._paused = false;
      this._disposed = false;
      this._skinRequest = 0;
      this._cached = [];

      this.root = doc.createElement('div');
      this.image = doc.createElement('img');
      this.image.className = 'sprite-pet-image';
      this.image.draggable = false;
      this.image.alt = '桌面伙伴';
      // The blink frame waits under the pose image, already decoded: a blink only swaps which
      // of the two shows. Swapping the pose image's source instead restarts the idle animation
      // from its first frame, decoded again, at every blink.
      this.blinkImage = doc.createElement('img');
      this.blinkImage.className = 'sprite-pet-blink';
      this.blinkImage.draggable = false;
      this.blinkImage.alt = '';
      this.bubble = doc.createElement('div');
      this.bubble.className = 'sprite-pet-bubble';
      const bubbleImage = doc.createElement('img');
      bubbleImage.src = SPEECH_BUBBLE;
      bubbleImage.alt = '';
      bubbleImage.draggable = false;
      const dots = doc.createElement('span');
      dots.textContent = '•••';
      this.bubble.append(bubbleImage, dots);
      this.root.append(this.blinkImage, this.image, this.bubble);
      this._applyClasses();
      this.container.replaceChildren(this.root);
      this.ready = this.setSkin(options.skin);
    }

    // Resolves true once the skin shows; false for a skin without animation, after destroy(),
    // or when a later call overtook this one. A pose that cannot be loaded rejects, and the
    // skin shown before stays.
    async setSkin(skin) {
      const next = typeof skin === 'string' ? findSkin(skin) : skin;
      if (!next || !next.animation || this._disposed) return false;
      const request = ++this._skinRequest;
      const pose = STATE_POSE[this.state] || 'idle';
      await this._loadImage(posePath(next, pose));
      if (this._disposed || request !== this._skinRequest) return false;
      this.skin = next;
      this.image.alt = next.name || '桌面伙伴';
      this.image.src = posePath(next, STATE_POSE[this.state] || 'idle');
      this.blinkImage.src = posePath(next, 'sleep');
      this.root.dataset.skin = next.id;
      this._applyClasses();
      // Later pose changes then come from the cache.
      this._cached = POSES.map((p) => this._loadImage(posePath(next, p)).catch(() => null));
      this._restartAmbient();
      return true;
    }

    setState(next) {
      if (this._disposed || !Object.prototype.hasOwnProperty.call(STATE_POSE, next)) return;
      this.state = next;
      this._clear('temporary');
      this._clear('blinkEnd');
      this._blinking = false;
      this._applyClasses();
      this._showPose(STATE_POSE[next]);
      this._markPoseChange();
      this.bubble.classList.toggle('is-visible', next === 'working');
      this._restartAmbient();
      const duration = TEMPORARY_STATE_MS[next];
      if (duration) this._timers.temporary = setTimeout(() => this.setState('idle'), duration);
    }

    showLove() {
      this.setState('love');
    }

    pause() {
      this._paused = true;
      this.root.classList.add('is-paused');
      this._restartAmbient();
    }

    resume() {
      this._paused = false;
      this.root.classList.remove('is-paused');
      this._restartAmbient();
    }

    destroy() {
      this._disposed = true;
      for (const name of Object.keys(this._timers)) this._clear(name);
      this.root.remove();
    }

    _applyClasses() {
      const classes = ['sprite-pet', `sprite-pet-${this.state}`];
      if (this.skin && this.skin.animation) classes.push('is-native-animation');
      if (this._paused) classes.push('is-paused');
      this.root.className = classes.join(' ');
    }

    _showPose(pose) {
      if (this.skin) this.image.src = posePath(this.skin, pose);
    }

    _markPoseChange() {
      this._clear('poseMark');
      this.image.classList.remove('is-pose-entering');
      void this.image.offsetWidth; // a fresh start of the fade-in, not its continuation
      this.image.classList.add('is-pose-entering');
      this._timers.poseMark = setTimeout(() => {
        this._timers.poseMark = null;
        this.image.classList.remove('is-pose-entering');
      }, POSE_MARK_MS);
    }

    _clear(name) {
      clearTimeout(this._timers[name]);
      this._timers[name] = null;
    }

    _ambientAllowed() {
      return this.state === 'idle' && !this._paused && !this._disposed;
    }

    // A blink cut short (by a pause, say) opens the eyes again rather than leaving them shut.
    _endBlink() {
      this._clear('blinkEnd');
      if (!this._blinking) return;
      this._blinking = false;
      this.root.classList.remove('is-blinking');
    }

    _restartAmbient() {
      this._clear('blink');
      this._clear('fidget');
      this._endBlink();
      this.root.classList.remove('is-fidget');
      if (!this._ambientAllowed()) return;
      this._scheduleBlink();
      this._scheduleFidget();
    }

    _scheduleBlink() {
      this._timers.blink = setTimeout(() => {
        this._timers.blink = null;
        if (!this._ambientAllowed()) return;
        this._blinking = true;
        this.root.classList.add('is-blinking');
        this._timers.blinkEnd = setTimeout(() => {
          this._timers.blinkEnd = null;
          if (this.state !== 'idle' || this._disposed) return;
          this._endBlink();
          if (this._ambientAllowed()) this._scheduleBlink();
        }, BLINK_MS);
      }, BLINK_AFTER_MS + this._random() * BLINK_SPREAD_MS);
    }

    _scheduleFidget() {
      this._timers.fidget = setTimeout(() => {
        this._timers.fidget = null;
        if (!this._ambientAllowed()) return;
        this.root.classList.add('is-fidget');
        this._timers.fidget = setTimeout(() => {
          this._timers.fidget = null;
          this.root.classList.remove('is-fidget');
          if (this._ambientAllowed()) this._scheduleFidget();
        }, FIDGET_MS);
      }, FIDGET_AFTER_MS + this._random() * FIDGET_SPREAD_MS);
    }
  }

  const api = {SpritePet};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) root.QuorlinPet = Object.assign(root.QuorlinPet || {}, api);
})(typeof window !== 'undefined' ? window : globalThis);
