// The account's plan panel: plan name, end date and the vendor AI translation quota.
(function (root) {
  'use strict';

  const PLAN_PATH = '/api/v1/user/plan';
  const RED = '#d64545';
  const GREY = '#5b6270';
  const BEFORE_LOAD = Object.freeze({name: '免费版', end: {text: '永久', color: GREY}, quota: '今日 AI 额度：-'});

  // What the panel shows for a plan reply, or null when the reply has no `user`.
  function planDisplay(reply) {
    if (!reply || typeof reply !== 'object' || !reply.user || typeof reply.user !== 'object') return null;
    const user = reply.user;
    const name = (reply.plan && reply.plan.name) || user.tier || '免费版';
    let end = {text: '永久有效', color: GREY};
    if (user.tier_expire_at) {
      const date = String(user.tier_expire_at).slice(0, 10);
      end = user.is_expired ? {text: '已于 ' + date + ' 到期', color: RED} : {text: '有效期至 ' + date, color: GREY};
    }
    let quota = null;
    const q = reply.quota;
    if (q && typeof q === 'object') {
      const daily = q.daily_limit > 0 ? q.today_used + '/' + q.daily_limit + ' 次' : '无限制';
      const monthly = q.monthly_limit > 0 ? ' (本月 ' + q.month_used + '/' + q.monthly_limit + ' 次)' : '';
      quota = '今日 AI 翻译额度：' + daily + monthly;
    }
    return {name, end, quota};
  }

  // Loads the plan with the login's token; any failure leaves the panel as it is.
  async function loadPlan(cloudFetch, base, auth) {
    if (!auth || !auth.token) return null;
    try {
      return planDisplay(await cloudFetch(base + PLAN_PATH, {method: 'GET', token: auth.token}));
    } catch (e) {
      return null;
    }
  }

  const api = {PLAN_PATH, BEFORE_LOAD, planDisplay, loadPlan};
  if (typeof module === 'object' && module.exports) module.exports = api;
  if (typeof window !== 'undefined' && root === window) {
    (root.QuorlinMain = root.QuorlinMain || {}).plan = api;
  }
})(typeof window !== 'undefined' ? window : globalThis);
