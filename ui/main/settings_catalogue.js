// What the settings view offers to pick from: AI service presets, model names, the pet skins
// and the choices of its lists. The service hosts live here, in one place.
(function (root) {
  'use strict';

  const freeze = Object.freeze;

  const PROVIDER_PRESETS = freeze([
    freeze({label: 'DeepSeek 官方', base: 'https://api.deepseek.com', model: 'deepseek-chat'}),
    freeze({label: 'OpenAI 官方', base: 'https://api.openai.com/v1', model: 'gpt-4o-mini'}),
    freeze({label: '阿里通义千问', base: 'https://dashscope.aliyuncs.com/compatible-mode/v1', model: 'qwen-plus'}),
    freeze({label: '智谱清言', base: 'https://open.bigmodel.cn/api/paas/v4', model: 'glm-4-flash'}),
  ]);

  // [value, label] of the model field's suggestions.
  const MODEL_SUGGESTIONS = freeze([
    ['deepseek-chat', 'DeepSeek V3 (推荐·高智低费)'],
    ['deepseek-reasoner', 'DeepSeek R1 (深度思考推理)'],
    ['gpt-4o-mini', 'GPT-4o mini (OpenAI 极速经济)'],
    ['gpt-4o', 'GPT-4o (OpenAI 旗舰)'],
    ['claude-3-5-sonnet-20241022', 'Claude 3.5 Sonnet'],
    ['gemini-1.5-flash', 'Gemini 1.5 Flash'],
    ['gemini-2.0-flash', 'Gemini 2.0 Flash'],
    ['qwen-plus', '通义千问 Plus (Qwen)'],
    ['glm-4-flash', 'GLM-4 Flash (智谱清言)'],
    ['moonshot-v1-8k', 'Moonshot v1 (Kimi)'],
  ].map(freeze));

  // [label, value] of the model tag buttons.
  const MODEL_TAGS = freeze([
    ['DeepSeek V3', 'deepseek-chat'],
    ['DeepSeek R1', 'deepseek-reasoner'],
    ['GPT-4o mini', 'gpt-4o-mini'],
    ['GPT-4o', 'gpt-4o'],
    ['Claude 3.5', 'claude-3-5-sonnet-20241022'],
    ['通义千问 Plus', 'qwen-plus'],
    ['GLM-4 Flash', 'glm-4-flash'],
  ].map(freeze));

  const PET_SKIN_KEY = 'ql_pet_skin';
  const DEFAULT_SKIN = 'basic';
  const PET_NAMES = freeze({
    basic: '基础图标',
    cat: '皇冠小猫 🐱',
    dragon: '薄荷小龙 🐉',
    rabbit: '樱粉小兔 🐰',
    panda: '软萌熊猫 🐼',
    fox: '蜜桃小狐 🦊',
    unicorn: '星角独角兽 🦄',
  });
  // The order of the picker.
  const SKIN_ORDER = freeze(['basic', 'dragon', 'fox', 'cat', 'panda', 'rabbit', 'unicorn']);
  const knownSkin = (id) => (Object.prototype.hasOwnProperty.call(PET_NAMES, id) ? id : DEFAULT_SKIN);
  const avatarOf = (id) => 'pet/avatars/' + id + '.png';

  const PROFILE_OPTIONS = freeze([
    ['general', '🌐 通用日常（平衡流畅，全场景通译）'],
    ['ecommerce', '🛒 跨境电商 / 外贸（Listing 转化、地道营销表达、保留品牌型号）'],
    ['academic', '🎓 学术论文 / 文献（LaTeX公式完整保真、严谨学术风格）'],
    ['developer', '💻 软件出海 / 开发者（保护变量占位符、JSON键名、代码片段）'],
  ].map(freeze));

  const CLIP_MODE_OPTIONS = freeze([
    ['double_c', '双击 Ctrl+C+C 触发（推荐 · 单次复制不打扰，连按两次才翻译）'],
    ['off', '关闭剪贴板触发（仅使用快捷键 Alt+X 划词 / Alt+D 截图）'],
    ['always', '单次 Ctrl+C 即自动弹窗翻译（适合连续对照阅读）'],
  ].map(freeze));

  const SHOT_MODE_OPTIONS = freeze([
    ['image', '图片图上直接翻译（推荐：直接在截图上方覆盖译文，支持原图对照）'],
    ['inplace', '原位浮窗文本卡片（在选区下方弹出悬浮卡片对照）'],
    ['panel', '展开面板翻译（在主程序/小浮窗面板中完整展示）'],
  ].map(freeze));

  const api = freeze({PROVIDER_PRESETS, MODEL_SUGGESTIONS, MODEL_TAGS, PET_SKIN_KEY, DEFAULT_SKIN, PET_NAMES,
    SKIN_ORDER, knownSkin, avatarOf, PROFILE_OPTIONS, CLIP_MODE_OPTIONS, SHOT_MODE_OPTIONS});
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).catalogue = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
