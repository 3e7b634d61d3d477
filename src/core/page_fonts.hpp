#pragma once
// A fontconfig file of the program's own for its pages: the desktop's configuration, plus one
// rule for each family the pages name. WebKit asks Skia for a typeface each time a page uses
// one of its families at a new size or weight, and Skia then sorts the weak from the strong
// names of the substituted family list by one trial match per name; the desktop's aliases make
// that list about a hundred names long, and each first use cost 5 ms of the main page's first
// layout. For a request by one of these names (and only then: a search for a character, or
// for a generic family, goes as the desktop's configuration says) the list is cut to that
// name. The typeface found is the same, as only the strong names decide it.
#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/environment.hpp"
#include "core/environment_settling.hpp"

namespace ql {

// The families of the pages' font stack (ui/fonts.css), the generic one left out. Each is
// installed with the program.
inline constexpr std::array<std::string_view, 3> kPageFontFamilies = {
    "Noto Sans CJK SC", "Noto Color Emoji", "DejaVu Sans"};

inline constexpr std::string_view kFontConfigVariable = "FONTCONFIG_FILE";
inline constexpr std::string_view kPageFontConfigName = "quorlin-page-fonts.conf";

// The configuration: the desktop's own (fontconfig's default file, found as fontconfig finds
// it), then the rules for `families`.
std::string page_font_config_text(std::span<const std::string_view> families);

// True when a FONTCONFIG_FILE value names a file of this program (a restarted instance
// inherits it; programs started for the user must not).
bool names_page_font_config(std::string_view fontconfig_file);

struct PageFontConfig {
  std::optional<EnvironmentChange> change;      // FONTCONFIG_FILE, when the file is in place
  std::optional<std::filesystem::path> folder;  // the file's folder, for WebKit's sandbox
  std::string note;                             // for the debug log: what was done, or why not
};

// Puts the file in place below the cache folder (`identifier`/fontconfig), rewriting it only
// when its content differs. Nothing is changed when the user chose a configuration file of
// their own (FONTCONFIG_FILE naming another file), or when the file cannot be written: the
// pages then use the desktop's configuration as it is.
PageFontConfig prepare_page_font_config(const Environment& environment,
                                        std::string_view identifier);

}  // namespace ql
