/*
 * Builds one chat-completion request from a text, a target language and the user's settings, and
 * turns the service's reply into an EngineResult. translate_openai picks a scene, lets
 * glossary_hits cut the glossary down to the entries that matter, and has system_prompt join both
 * into the system message. The request then goes to request_json, and the reply comes back through
 * translation_reader to read_openai_reply. Nothing is kept from one call to the next, and the
 * scene constants do not change.
 */
#include "translate/openai_engine.hpp"

#include "core/substring_set.hpp"
#include "core/utf8.hpp"
#include "translate/text_rules.hpp"

namespace ql {
namespace {

constexpr SceneProfile kGeneral{
    "You are a professional translator. Translate the user's text into the requested "
    "language. Output ONLY the translation, preserve formatting and line breaks, no "
    "explanations.",
    0.2};
constexpr SceneProfile kDeveloper{
    "You are a software localization and i18n specialist. Translate into the requested "
    "language. CRITICALLY: preserve all code snippets, programming identifiers, variable "
    "placeholders (e.g. {0}, %s, $var), JSON keys, and markdown syntax. Keep UI labels "
    "concise. Output ONLY the translation.",
    0.1};
constexpr SceneProfile kAcademic{
    "You are an academic translation expert and journal reviewer. Translate into the "
    "requested language using formal, rigorous scholarly language (IEEE/Nature style). "
    "CRITICALLY: preserve all LaTeX formulas ($...$), citations, reference brackets, and math "
    "symbols completely intact. Output ONLY the translation.",
    0.1};
constexpr SceneProfile kEcommerce{
    "You are an expert cross-border e-commerce copywriter and translator (Amazon, Shopify "
    "standard). Translate into the requested language with appealing, high-converting, "
    "native phrasing. Preserve brand names, product models, and dimensions strictly. Output "
    "ONLY the translation without any notes.",
    0.2};

// Stands in when settings.openaiModel is empty. It is then also the name the result shows,
// "AI(gpt-4o-mini)".
constexpr const char* kDefaultModel = "gpt-4o-mini";

}  // namespace

// The match is exact, so "Academic" or an empty id gets kGeneral. The reference is to a constant
// that lives as long as the program, so a caller may keep it.
const SceneProfile& scene_profile(const std::string& profile) {
  if (profile == "academic") return kAcademic;
  if (profile == "developer") return kDeveloper;
  if (profile == "ecommerce") return kEcommerce;
  return kGeneral;
}

// Each term is lower-cased on its own, as a string of its own (a final sigma is one at the
// end of the term, wherever the term stands in the text), and all of them are looked for in
// one pass over the lower-cased text: a search per term cost seconds for a glossary of ten
// thousand terms over a long text.
std::vector<TGlossaryItem> glossary_hits(const std::vector<TGlossaryItem>& glossary,
                                         const std::string& text) {
  // applicable and terms grow together, so index i means the same entry in both and in found
  // below. If the second of three entries has an empty dst, applicable holds the first and third,
  // and found[1] speaks for the third.
  std::vector<const TGlossaryItem*> applicable;
  std::vector<std::string> terms;
  for (const TGlossaryItem& item : glossary) {
    if (item.src.empty() || item.dst.empty()) continue;
    applicable.push_back(&item);
    terms.push_back(unicode_lower(item.src));
  }
  std::vector<TGlossaryItem> hits;
  if (applicable.empty()) return hits;
  // Both sides pass through the same lower-casing, so "API" matches "api". The match ignores word
  // borders: "cat" is found in "Concatenate".
  const std::vector<bool> found = SubstringSet(terms).found_in(unicode_lower(text));
  for (std::size_t i = 0; i < applicable.size(); ++i) {
    if (found[i]) hits.push_back(*applicable[i]);
  }
  return hits;
}

// src and dst go in as the glossary spells them, not in the lower-cased form used for matching. An
// entry API/接口 gives the line: - "API" MUST be translated strictly as "接口".
std::string system_prompt(const SceneProfile& profile, const std::vector<TGlossaryItem>& hits) {
  std::string prompt(profile.prompt);
  if (hits.empty()) return prompt;
  prompt += "\n\nStrict Terminology Rules (Glossary):\n";
  for (const TGlossaryItem& hit : hits) {
    prompt += "- \"" + hit.src + "\" MUST be translated strictly as \"" + hit.dst + "\"\n";
  }
  return prompt;
}

namespace {

// The status is checked first, because an error reply has its text under /error/message and no
// choices. Without such a message the error ends after the status text. The detected language
// stays empty on success.
EngineResult read_openai_reply(const JsonReply& reply, const std::string& model) {
  const json& answer = reply.body;
  if (!is_success_status(reply.status)) {
    static const json::json_pointer message_at("/error/message");
    const std::string* message = string_at(answer, message_at);
    return fail("OpenAI 返回 " + HttpClient::status_text(reply.status) + " " +
                (message ? *message : std::string()));
  }
  static const json::json_pointer content_at("/choices/0/message/content");
  const std::string* content = string_at(answer, content_at);
  if (!content) return fail("OpenAI 响应格式异常");
  TranslateResult result;
  result.text = trim_white_space(*content);
  result.engine = "AI(" + model + ")";
  return result;
}

}  // namespace

void translate_openai(const EngineContext& ctx, const std::string& text, const std::string& target,
                      const TSettings& settings, EngineDone done) {
  // The base is used exactly as given: a trailing "/" gives "//chat/completions", and a base
  // without a scheme is refused by the client before anything is sent.
  const std::string& base = settings.openaiBase.empty() ? ctx.hosts.openai : settings.openaiBase;
  // An own string, not a reference, because the reply handler needs the name after this function's
  // locals are gone; the lambda below copies it for the same reason.
  const std::string model = settings.openaiModel.empty() ? kDefaultModel : settings.openaiModel;
  const SceneProfile& profile = scene_profile(settings.profile);

  json body = json::object();
  body["model"] = model;
  body["temperature"] = profile.temperature;
  // Rules and glossary travel in the system message, the text in the user message. Target "ja" and
  // text "Hi" give "Translate into ja:", a blank line, then "Hi".
  body["messages"] = json::array({
      {{"role", "system"},
       {"content", system_prompt(profile, glossary_hits(settings.glossary, text))}},
      {{"role", "user"}, {"content", "Translate into " + target + ":\n\n" + text}},
  });

  HttpRequest request;
  request.method = "POST";
  request.url = base + "/chat/completions";
  request.headers = {{"Authorization", "Bearer " + settings.openaiKey},
                     {"Content-Type", "application/json"}};
  // With the replace handler, invalid UTF-8 in the text or glossary becomes U+FFFD; the default
  // handler would throw here.
  request.body = body.dump(-1, ' ', false, json::error_handler_t::replace);

  request_json(ctx, std::move(request), false,
               translation_reader(
                   text, "OpenAI 未返回译文",
                   [model](const JsonReply& reply) { return read_openai_reply(reply, model); },
                   std::move(done)));
}

EngineResult translate_openai(const EngineContext& ctx, const std::string& text,
                              const std::string& target, const TSettings& settings) {
  return wait_for_engine(
      [&](EngineDone done) { translate_openai(ctx, text, target, settings, std::move(done)); });
}

}  // namespace ql
