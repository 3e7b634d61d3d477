/*
 * Builds a fontconfig file that keeps the desktop's rules from adding substitutes to the listed
 * families, and readies it for use. prepare_page_font_config first steps aside for a configuration
 * the user chose, then finds the cache folder, writes the file if its text differs, and only then
 * fills in the environment change that points to it. The change is handed back, not applied here;
 * a run that stops early returns just a note saying why.
 */
#include "core/page_fonts.hpp"

#include <system_error>

#include "core/atomic_file.hpp"
#include "core/concat.hpp"
#include "core/regular_file.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

// A property of our own that holds the family a pattern named before the desktop's rules added
// to it; a search for a character names none.
constexpr std::string_view kRequestMark = "quorlinpagefamily";
constexpr std::size_t kConfigReadLimit = 64 * 1024;

// Each character is mapped once, so the & of an added entity is not escaped again: A&B becomes
// A&amp;B.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string page_font_config_text(std::span<const std::string_view> families) {
  const auto string_of = [](std::string_view family) {
    return concat("<string>", xml_escaped(family), "</string>");
  };
  std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<!-- Written by Quorlin at each start; changes are overwritten. -->\n"
      "<fontconfig>\n";
  // These rules must stand before the include: fontconfig applies rules in file order, and once
  // the desktop's have run, the first family may no longer be the one asked for.
  for (const std::string_view family : families)
    text += concat("  <match target=\"pattern\">\n", "    <test qual=\"first\" name=\"family\">",
                   string_of(family), "</test>\n", "    <edit name=\"", kRequestMark,
                   "\" mode=\"assign\">", string_of(family), "</edit>\n", "  </match>\n");
  // A relative name is looked up where fontconfig looks for its default file
  // ($FONTCONFIG_PATH, then its own folder), whatever FONTCONFIG_FILE says.
  text += "  <include ignore_missing=\"no\">fonts.conf</include>\n";
  // When a pattern asked for X and the desktop's rules made it X, Y, both tests hold and
  // assign_replace leaves X alone. Had they put Y first, the second test fails and their choice
  // stands.
  for (const std::string_view family : families)
    text += concat("  <match target=\"pattern\">\n", "    <test name=\"", kRequestMark, "\">",
                   string_of(family), "</test>\n", "    <test qual=\"first\" name=\"family\">",
                   string_of(family), "</test>\n",
                   "    <edit name=\"family\" mode=\"assign_replace\" binding=\"strong\">",
                   string_of(family), "</edit>\n", "  </match>\n");
  text += "</fontconfig>\n";
  return text;
}

bool names_page_font_config(std::string_view fontconfig_file) {
  // Compares the file name only, so a path inherited from another Quorlin process counts as our
  // own, whatever its folder.
  return std::filesystem::path(fontconfig_file).filename() == kPageFontConfigName;
}

PageFontConfig prepare_page_font_config(const Environment& environment,
                                        std::string_view identifier) {
  PageFontConfig prepared;
  if (const auto chosen = environment.non_empty(kFontConfigVariable);
      chosen && !names_page_font_config(*chosen)) {
    prepared.note =
        concat("page fonts: the desktop's ", kFontConfigVariable, "=", *chosen, " is kept");
    return prepared;
  }
  const std::filesystem::path cache = user_cache_folder(environment);
  // An empty path is not absolute either; a relative one would depend on the working directory.
  if (!cache.is_absolute()) {
    prepared.note = "page fonts: no cache folder";
    return prepared;
  }
  const std::filesystem::path folder = cache / identifier / "fontconfig";
  const std::filesystem::path file = folder / kPageFontConfigName;
  const std::string text = page_font_config_text(kPageFontFamilies);

  const auto present = read_regular_file(file.string(), kConfigReadLimit);
  // A missing, unreadable or edited file is written anew; an identical one is left untouched.
  if (!present || *present != text) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      prepared.note = concat("page fonts: ", folder.string(), ": ", ec.message());
      return prepared;
    }
    if (auto written = write_file_atomically(file, text, 0644); !written) {
      prepared.note = concat("page fonts: ", file.string(), ": ", written.error().message);
      return prepared;
    }
  }
  // Set only now, so that fontconfig is not pointed at a file that could not be written.
  prepared.change = EnvironmentChange{std::string(kFontConfigVariable), file.string(),
                                      "the pages' font families are looked up by name alone"};
  prepared.folder = folder;
  prepared.note = concat("page fonts: ", file.string());
  return prepared;
}

}  // namespace ql
