import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';

const require = createRequire(import.meta.url);
const {PACKS} = require('../../ui/presets.js');

test('six packs in card order with their term counts, 145 in all', () => {
  assert.deepEqual(PACKS.map((p) => [p.id, p.icon, p.terms.length]), [
    ['ecom_digital', '📱', 25], ['ecom_logistics', '🚢', 24], ['academic_cs', '🎓', 29],
    ['dev_ui', '💻', 25], ['work_business', '💼', 22], ['legal_contract', '⚖️', 20],
  ]);
  assert.equal(PACKS.reduce((n, p) => n + p.terms.length, 0), 145);
});

test('names, categories and descriptions', () => {
  assert.deepEqual(PACKS.map((p) => [p.name, p.category, p.desc]), [
    ['跨境电商 · 消费数码与3C配件', '跨境电商', '专为亚马逊、Shopify、TikTok Shop 数码配件卖家定制的高频转化词库'],
    ['跨境电商 · 外贸物流与Listing营销', '跨境电商', '外贸进出口、平台商品详情页高转化文案与货运物流术语'],
    ['学术科研 · 人工智能与计算机科学', '学术科研', 'IEEE、ACM、Nature、Science、NeurIPS 期刊论文标准术语'],
    ['软件出海 · UI组件与交互本地化', '软件开发', '专为海外桌面端、App与Web前端国际化（i18n）打造的UI文案库'],
    ['商务职场 · 外企高频地道表达', '职场商务', '外企邮件、跨国团队远程协作、Slack/Teams 对话原汁原味表达'],
    ['涉外法务 · 商业合同核心条款', '法律合规', '涉外服务协议、保密协议（NDA）、软件许可合同的核心法律严谨术语'],
  ]);
});

test('the fixed rows', () => {
  const rows = [
    ['ecom_digital', '保护壳', 'Protective Case'], ['ecom_digital', '氮化镓', 'GaN (Gallium Nitride)'],
    ['ecom_digital', '原机开模', 'Precision 1:1 Mold Cutouts'],
    ['ecom_logistics', '现货直发', 'Ready to Ship / In Stock'], ['ecom_logistics', '离岸价', 'Free on Board (FOB)'],
    ['ecom_logistics', '假一赔十', 'Guaranteed Authentic or 10x Refund'],
    ['academic_cs', '鲁棒性', 'Robustness'], ['academic_cs', '业内最佳水平', 'State-of-the-Art (SOTA)'],
    ['dev_ui', '折叠面板', 'Accordion / Collapse Panel'], ['dev_ui', '会话已过期', 'Session Expired'],
    ['work_business', '抄送相关人', 'Loop In'], ['work_business', '项目复盘', 'Post-Mortem / Retrospective'],
    ['legal_contract', '不可抗力', 'Force Majeure'], ['legal_contract', '连带责任', 'Joint and Several Liability'],
  ];
  for (const [id, src, dst] of rows) {
    const pack = PACKS.find((p) => p.id === id);
    assert.deepEqual(pack.terms.find((t) => t.src === src), {src, dst}, `${id} ${src}`);
  }
});

test('source terms in their order; none twice; every rendering filled in', () => {
  const sourceLists = {
    ecom_digital: '保护壳、钢化膜、氮化镓、快充协议、磁吸无线充、编织数据线、防摔气囊、镜头全包、散热孔、亲肤手感、原机开模、挂绳孔、' +
      '支架壳、防指纹涂层、碳纤维纹理、透光率、听筒防尘网、防窥膜、水凝膜、镜头保护圈、液态硅胶、磁吸环、散热背夹、车载支架、蓝牙耳机套',
    ecom_logistics: '包邮、现货直发、爆款热销、专属优惠、买一赠一、起订量、交货周期、清关费、离岸价、到岸价、原厂正品、假一赔十、' +
      '七天无理由退换、一件代发、运单号、丢件包赔、批量折扣、限时特惠、质保一年、人体工学设计、食品级材质、无双酚A、防水等级、轻量化设计',
    academic_cs: '鲁棒性、消融实验、基准测试、先验知识、收敛性、泛化能力、目标函数、损失函数、权重衰减、过拟合、欠拟合、业内最佳水平、微调、' +
      '自注意力机制、提示工程、零样本学习、少样本学习、显著性差异、混淆矩阵、端到端架构、梯度消失、超参数调节、特征提取、下游任务、' +
      '迁移学习、多模态融合、模型可解释性、余弦相似度、置信区间',
    dev_ui: '占位符、提示气泡、下拉菜单、悬浮卡片、模态弹窗、面包屑导航、骨架屏、轮播图、抽屉栏、切换开关、复选框、单选按钮、进度条、' +
      '徽标角标、无限滚动、浅色模式、深色模式、权限授予、会话已过期、撤销操作、重做操作、快捷键、折叠面板、选项卡、分割线',
    work_business: '跟进进度、抄送相关人、对齐认知、暂缓处理、简短沟通、附件请查收、顺祝商祺、紧急需求、里程碑节点、权衡利弊、行动项、' +
      '预算审批、汇报线、头脑风暴、可行性分析、待办清单、会议纪要、尽职调查、竞品分析、风险缓释、项目复盘、需求排期',
    legal_contract: '管辖法律、司法管辖权、不可抗力、赔偿与补偿保证、违约责任、保密协议、知识产权、争端解决机制、协议终止条款、善意原则、' +
      '连带责任、竞业禁止协议、仲裁条款、约定违约金、免责声明、生效日期、补充协议、不可撤销、权利保留声明、可分割性条款',
  };
  for (const pack of PACKS) assert.equal(pack.terms.map((t) => t.src).join('、'), sourceLists[pack.id], pack.id);
  const sources = PACKS.flatMap((p) => p.terms.map((t) => t.src));
  assert.equal(new Set(sources).size, sources.length);
  for (const term of PACKS.flatMap((p) => p.terms)) {
    assert.deepEqual(Object.keys(term), ['src', 'dst']);
    assert.match(term.dst, /^[\x20-\x7e]+$/, term.src);
    assert.equal(term.dst, term.dst.trim());
  }
});
