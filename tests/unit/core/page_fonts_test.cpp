// The pages' fontconfig file: a request by one of the pages' families finds the typeface the
// desktop's configuration finds, through a family list cut to that name; every other lookup
// substitutes exactly as the desktop's configuration does. And the file is put in place, or
// the desktop's own choice is kept.
#include "core/page_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace ql {
namespace {

struct ConfigDeleter {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Config = std::unique_ptr<FcConfig, ConfigDeleter>;
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// The desktop's configuration, as fontconfig loads it by default.
Config desktop_config() {
  Config config(FcConfigCreate());
  EXPECT_TRUE(
      FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>("fonts.conf"), FcTrue));
  EXPECT_TRUE(FcConfigBuildFonts(config.get()));
  return config;
}

Config page_config() {
  Config config(FcConfigCreate());
  const std::string text = page_font_config_text(kPageFontFamilies);
  EXPECT_TRUE(FcConfigParseAndLoadFromMemory(
      config.get(), reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue));
  EXPECT_TRUE(FcConfigBuildFonts(config.get()));
  return config;
}

// A pattern as WebKit's font lookups make one: by family (Skia's lookup by name), or by
// language and style alone (the search for a character that no named family has).
Pattern request(const char* family, int weight, const char* lang = nullptr) {
  Pattern pattern(FcPatternCreate());
  if (family)
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (lang) {
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddLangSet(pattern.get(), FC_LANG, langs);
    FcLangSetDestroy(langs);
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
  return pattern;
}

Pattern substituted(FcConfig* config, const Pattern& pattern) {
  Pattern copy(FcPatternDuplicate(pattern.get()));
  FcConfigSubstitute(config, copy.get(), FcMatchPattern);
  FcDefaultSubstitute(copy.get());
  return copy;
}

std::vector<std::string> families(const Pattern& pattern) {
  std::vector<std::string> names;
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern.get(), FC_FAMILY, i, &name) == FcResultMatch; ++i)
    names.emplace_back(reinterpret_cast<const char*>(name));
  return names;
}

std::string matched_file(FcConfig* config, const Pattern& pattern) {
  FcResult result;
  Pattern match(FcFontMatch(config, substituted(config, pattern).get(), &result));
  FcChar8* file = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return "";
  int index = 0;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  return reinterpret_cast<const char*>(file) + std::string("#") + std::to_string(index);
}

TEST(PageFonts, APageFamilyIsLookedUpByItsNameAloneAndFindsTheSameTypeface) {
  const Config desktop = desktop_config();
  const Config pages = page_config();
  for (const std::string_view family : kPageFontFamilies) {
    for (const int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_MEDIUM, FC_WEIGHT_BOLD}) {
      const std::string name(family);
      const Pattern asked = request(name.c_str(), weight);
      EXPECT_GT(families(substituted(desktop.get(), asked)).size(), 1u)
          << name << ": the desktop's aliases are what the file cuts";
      EXPECT_EQ(families(substituted(pages.get(), asked)), std::vector<std::string>{name})
          << name << " at weight " << weight;
      const std::string found = matched_file(desktop.get(), asked);
      EXPECT_NE(found, "") << name;
      EXPECT_EQ(matched_file(pages.get(), asked), found) << name << " at weight " << weight;
    }
  }
}

TEST(PageFonts, EveryOtherLookupSubstitutesAsTheDesktopDoes) {
  const Config desktop = desktop_config();
  const Config pages = page_config();
  struct Case {
    const char* family;
    const char* lang;
  };
  // No family: the search for a character; generic families; a family the pages do not name.
  const Case cases[] = {{nullptr, "zh-cn"},           {nullptr, "th"},
                        {nullptr, nullptr},           {"sans-serif", nullptr},
                        {"monospace", "ja"},          {"Noto Sans CJK JP", nullptr},
                        {"DejaVu Sans Mono", nullptr}};
  for (const auto& c : cases) {
    const Pattern asked = request(c.family, FC_WEIGHT_REGULAR, c.lang);
    EXPECT_EQ(families(substituted(pages.get(), asked)),
              families(substituted(desktop.get(), asked)))
        << (c.family ? c.family : "(no family)") << " " << (c.lang ? c.lang : "");
  }
}

// A desktop whose generic list begins with a page family (a Chinese desktop may prefer the
// CJK font for sans-serif): a search that named no family keeps its whole list.
TEST(PageFonts, AListThatOnlyBeginsWithAPageFamilyIsLeftWhole) {
  FcChar8* found = FcConfigGetFilename(nullptr, reinterpret_cast<const FcChar8*>("fonts.conf"));
  ASSERT_NE(found, nullptr);
  const std::string system_file(reinterpret_cast<const char*>(found));
  FcStrFree(found);
  test::TempDir folder;
  // "all" of a property the pattern does not have holds: the rule names a family for a
  // pattern that has none, before the desktop's rules add the generic list after it.
  const std::string first(kPageFontFamilies[0]);
  test::write_file(folder / "fonts.conf",
                   "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                   "  <match target=\"pattern\">\n"
                   "    <test qual=\"all\" name=\"family\"><string>none</string></test>\n"
                   "    <edit name=\"family\" mode=\"append\" binding=\"weak\"><string>" +
                       first + "</string></edit>\n  </match>\n  <include ignore_missing=\"no\">" +
                       system_file + "</include>\n</fontconfig>\n");
  const test::ScopedEnv path("FONTCONFIG_PATH", folder.path().c_str());
  const Config desktop = desktop_config();
  const Config pages = page_config();
  for (const char* lang : {"zh-cn", "en"}) {
    const Pattern asked = request(nullptr, FC_WEIGHT_REGULAR, lang);
    const auto listed = families(substituted(desktop.get(), asked));
    ASSERT_GT(listed.size(), 1u);
    EXPECT_EQ(listed.front(), first) << "the desktop prefers it";
    EXPECT_EQ(families(substituted(pages.get(), asked)), listed) << lang;
  }
}

TEST(PageFonts, TheFileIsPutInPlaceUnlessTheUserChoseAConfigurationOrItCannotBeWritten) {
  test::TempDir home;
  const std::filesystem::path cache = home.path() / "cache";
  const std::filesystem::path file =
      cache / "com.example.app" / "fontconfig" / std::string(kPageFontConfigName);
  const std::string text = page_font_config_text(kPageFontFamilies);
  using Variables = std::map<std::string, std::string, std::less<>>;

  // A first start writes it; a start after a damaged or older file writes it again; a
  // restarted instance, which inherits the variable, does the same.
  for (const auto& variables :
       {Variables{{"XDG_CACHE_HOME", cache.string()}},
        Variables{{"XDG_CACHE_HOME", cache.string()}, {"FONTCONFIG_FILE", file.string()}}}) {
    std::filesystem::create_directories(file.parent_path());
    test::write_file(file, "<fontconfig>older</fontconfig>");
    const PageFontConfig prepared =
        prepare_page_font_config(Environment(variables), "com.example.app");
    ASSERT_TRUE(prepared.change) << prepared.note;
    EXPECT_EQ(prepared.change->name, "FONTCONFIG_FILE");
    EXPECT_EQ(prepared.change->value, file.string());
    EXPECT_EQ(prepared.folder, file.parent_path());
    EXPECT_EQ(test::read_file(file), text);
    EXPECT_TRUE(names_page_font_config(file.string()));
  }

  // The user's own choice stays, and nothing is written.
  std::filesystem::remove_all(cache);
  const PageFontConfig kept = prepare_page_font_config(
      Environment({{"XDG_CACHE_HOME", cache.string()}, {"FONTCONFIG_FILE", "/etc/my-fonts.conf"}}),
      "com.example.app");
  EXPECT_FALSE(kept.change);
  EXPECT_FALSE(kept.folder);
  EXPECT_NE(kept.note.find("/etc/my-fonts.conf"), std::string::npos) << kept.note;
  EXPECT_FALSE(std::filesystem::exists(cache));
  EXPECT_FALSE(names_page_font_config("/etc/my-fonts.conf"));

  // A cache folder that cannot hold it (a file stands where the folder goes): no change, and
  // the note says why.
  std::filesystem::create_directories(cache);
  test::write_file(cache / "com.example.app", "");
  const PageFontConfig failed = prepare_page_font_config(
      Environment({{"XDG_CACHE_HOME", cache.string()}}), "com.example.app");
  EXPECT_FALSE(failed.change);
  EXPECT_FALSE(failed.folder);
  EXPECT_NE(failed.note.find("com.example.app"), std::string::npos) << failed.note;
}

}  // namespace
}  // namespace ql
