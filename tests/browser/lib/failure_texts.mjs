// What a translating page shows for a failure native code passes on in the HTTP client's own
// English, by the text it rejects with: every page puts it in the same words.
export const HTTP_CLIENT_FAILURES = [
  ['response body larger than 8388608 bytes', '翻译服务返回的内容过大，请稍后重试或换用其他翻译引擎'],
  ['error decoding response body', '翻译服务返回的内容无法识别，请稍后重试或换用其他翻译引擎'],
  ['transfer closed with 30040 bytes remaining to read', '翻译服务的回复传到一半就中断了，请稍后重试'],
  ['Too large response headers: 307200 > 307200', '翻译服务的回复格式有误、无法读取，请稍后重试或换用其他翻译引擎'],
  // In a failed backup chain each text is put in words; the engines' own stay as they are.
  ['免费接口返回 503 Service Unavailable；备用链路也不可用：transfer closed with 12 bytes remaining to read；error decoding response body',
    '免费接口返回 503 Service Unavailable；备用链路也不可用：翻译服务的回复传到一半就中断了，请稍后重试；' +
    '翻译服务返回的内容无法识别，请稍后重试或换用其他翻译引擎'],
  ['有道返回错误码 "411" 访问频率受限', '有道返回错误码 "411" 访问频率受限'],
];
