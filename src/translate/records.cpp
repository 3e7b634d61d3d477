#include "translate/records.hpp"

#include "app/record_reader.hpp"

namespace ql {
namespace {

using arg::Sequence;
using arg::String;

Result<TGlossaryItem> read_glossary_item(const json& value);

const RecordShape<TGlossaryItem>& glossary_item_shape() {
  static const RecordShape<TGlossaryItem> shape{
      "struct TGlossaryItem",
      {field<String>("src", &TGlossaryItem::src), field<String>("dst", &TGlossaryItem::dst)}};
  return shape;
}

const RecordShape<TSettings>& tsettings_shape() {
  using Glossary = Sequence<arg::Record<TGlossaryItem, read_glossary_item>>;
  static const RecordShape<TSettings> shape{"struct TSettings",
                                            {field<String>("engine", &TSettings::engine),
                                             field<String>("sourceLang", &TSettings::sourceLang),
                                             field<String>("targetLang", &TSettings::targetLang),
                                             field<String>("deeplKey", &TSettings::deeplKey),
                                             field<String>("openaiKey", &TSettings::openaiKey),
                                             field<String>("openaiBase", &TSettings::openaiBase),
                                             field<String>("openaiModel", &TSettings::openaiModel),
                                             field<String>("profile", &TSettings::profile),
                                             field<Glossary>("glossary", &TSettings::glossary)}};
  return shape;
}

Result<TGlossaryItem> read_glossary_item(const json& value) {
  return read_record(value, glossary_item_shape());
}

}  // namespace

ordered_json to_json(const TranslateResult& result) {
  ordered_json out = ordered_json::object();
  out["text"] = result.text;
  out["detected"] = result.detected;
  out["engine"] = result.engine;
  if (result.translatedChars) out["translatedChars"] = *result.translatedChars;
  return out;
}

Result<std::vector<TGlossaryItem>> read_glossary_items(const json& value) {
  return Sequence<arg::Record<TGlossaryItem, read_glossary_item>>::read(value);
}

Result<TSettings> read_tsettings(const json& value) {
  return read_record(value, tsettings_shape());
}

}  // namespace ql
