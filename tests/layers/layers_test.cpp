// The layers of src/ as docs/architecture.md draws them: each folder includes only itself and
// the folders below it, nothing includes in a cycle, and the headers of X11, GDK, GTK and
// WebKit appear only where the desktop and the web view are implemented.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = QL_SOURCE_DIR;

// Each folder (or file at the top of src/) and what it may include besides itself. Listed
// from the bottom up: a folder names only folders above it in this list.
const std::vector<std::pair<std::string, std::set<std::string>>> kLayers = {
    {"core", {}},
    {"platform", {"core"}},
    {"platform/x11", {"core", "platform"}},
    {"platform/fake", {"core", "platform"}},
    {"app", {"core", "platform"}},
    {"host", {"core", "platform", "app"}},
    {"shell", {"core", "platform", "app"}},
    {"translate", {"core", "platform", "app"}},
    {"windows", {"core", "platform", "app"}},
    {"cloud", {"core", "platform", "app"}},
    {"menu", {"core", "platform", "app"}},
    {"clipboard", {"core", "platform", "app"}},
    {"float", {"core", "platform", "app"}},
    {"ocr/image", {"core"}},
    {"ocr/ppocr", {"core", "ocr/image"}},
    {"ocr/tesseract", {"core", "ocr/image"}},
    {"ocr/command", {"core", "platform", "app", "ocr/image", "ocr/ppocr", "ocr/tesseract"}},
    {"ocr/tool", {"core", "ocr/image", "ocr/ppocr", "ocr/tesseract", "ocr/command"}},
    {"ocr/module", {"core", "ocr/image", "ocr/ppocr", "ocr/tesseract", "ocr/command"}},
    {"ocr/shot",
     {"core", "platform", "app", "ocr/image", "ocr/ppocr", "ocr/tesseract", "ocr/command"}},
    {"features",
     {"core", "platform", "app", "shell", "translate", "windows", "menu", "ocr/command", "ocr/shot",
      "cloud", "clipboard", "float"}},
    {"main",
     {"core", "platform", "platform/x11", "app", "host", "shell", "translate", "windows", "menu",
      "ocr/command", "features", "float"}},
};

// System headers of the desktop and the web view, by the folders that may include them.
struct HeaderRule {
  std::string prefix;
  std::set<std::string> allowed;
};
const std::vector<HeaderRule> kHeaderRules = {
    {"X11/", {"platform/x11"}},
    {"xcb/", {"platform/x11"}},
    {"gdk/gdkx.h", {"platform/x11"}},
    {"libsecret/", {"platform/x11"}},
    {"EGL/", {"platform/x11"}},
    {"gdk/", {"platform/x11", "host"}},
    {"gdk-pixbuf/", {"platform/x11", "host"}},
    {"gtk/", {"platform/x11", "host", "main"}},
    {"webkit2/", {"host"}},
    {"jsc/", {"host"}},
    {"libsoup/", {"host"}},
};

struct Include {
  std::string target;  // as written between the quotes or brackets
  // The source file it names, relative to the root, as the compiler finds it: a quoted name
  // beside the including file first, then (either kind) under the root, which is the
  // program's include folder. Empty for headers of the system and generated files.
  std::string source;
  int line = 0;
};

struct Source {
  std::string path;    // relative to the root
  std::string folder;  // its layer: "app", "ocr/image", "main", ...
  std::vector<Include> includes;
};

// A file's layer: its folder, or its own name for the files at the top of src/.
std::string layer_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return fs::path(path).stem().string();
  return path.substr(0, slash);
}

// `name` under `folder` when that is a file inside the root, relative to the root.
std::optional<std::string> source_at(const fs::path& root, const fs::path& folder,
                                     const std::string& name) {
  const fs::path relative = (folder / name).lexically_normal();
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  if (!fs::is_regular_file(root / relative)) return std::nullopt;
  return relative.generic_string();
}

std::string resolve(const fs::path& root, const std::string& from, const std::string& target,
                    bool quoted) {
  if (quoted) {
    if (auto beside = source_at(root, fs::path(from).parent_path(), target)) return *beside;
  }
  return source_at(root, "", target).value_or("");
}

std::vector<Source> sources(const fs::path& root) {
  std::vector<Source> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    Source source;
    source.path = fs::relative(entry.path(), root).generic_string();
    source.folder = layer_of(source.path);
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      // "#include" and "#  include" alike.
      auto at = text.find_first_not_of(" \t");
      if (at == std::string::npos || text[at] != '#') continue;
      at = text.find_first_not_of(" \t", at + 1);
      if (at == std::string::npos || text.compare(at, 7, "include") != 0) continue;
      const auto open = text.find_first_of("\"<", at + 7);
      if (open == std::string::npos) continue;
      const bool quoted = text[open] == '"';
      const auto close = text.find(quoted ? '"' : '>', open + 1);
      if (close == std::string::npos) continue;
      const std::string target = text.substr(open + 1, close - open - 1);
      source.includes.push_back({target, resolve(root, source.path, target, quoted), number});
    }
    found.push_back(std::move(source));
  }
  std::sort(found.begin(), found.end(),
            [](const Source& a, const Source& b) { return a.path < b.path; });
  return found;
}

const std::set<std::string>* allowed_below(const std::string& folder) {
  for (const auto& [name, below] : kLayers) {
    if (name == folder) return &below;
  }
  return nullptr;
}

std::string where(const Source& source, const Include& include) {
  return source.path + ":" + std::to_string(include.line) + " includes " + include.target;
}

// Each list below names the faults found, one a line; empty when the rule holds.
std::string lines(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += fault + "\n";
  return text;
}

std::vector<std::string> folders_without_a_place(const std::vector<Source>& all) {
  std::vector<std::string> faults;
  for (const Source& source : all) {
    if (!allowed_below(source.folder))
      faults.push_back(source.path + ": folder " + source.folder + " is not in the layer table");
  }
  return faults;
}

std::vector<std::string> upward_includes(const std::vector<Source>& all) {
  std::vector<std::string> faults;
  for (const Source& source : all) {
    const std::set<std::string>* below = allowed_below(source.folder);
    if (!below) continue;
    for (const Include& include : source.includes) {
      if (include.source.empty()) continue;
      const std::string target = layer_of(include.source);
      if (target != source.folder && !below->count(target))
        faults.push_back(where(source, include) + " (" + source.folder + " may not reach " +
                         target + ")");
    }
  }
  return faults;
}

std::vector<std::string> misplaced_system_headers(const std::vector<Source>& all) {
  std::vector<std::string> faults;
  for (const Source& source : all) {
    for (const Include& include : source.includes) {
      if (!include.source.empty()) continue;
      for (const HeaderRule& rule : kHeaderRules) {
        if (include.target.rfind(rule.prefix, 0) != 0) continue;
        if (!rule.allowed.count(source.folder)) faults.push_back(where(source, include));
        break;  // the first, most specific rule decides
      }
    }
  }
  return faults;
}

std::vector<std::string> include_cycles(const std::vector<Source>& all) {
  std::map<std::string, std::vector<std::string>> edges;
  for (const Source& source : all) {
    for (const Include& include : source.includes) {
      if (!include.source.empty()) edges[source.path].push_back(include.source);
    }
  }
  enum class Mark { none, open, done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path;
  std::vector<std::string> cycles;
  std::function<void(const std::string&)> visit = [&](const std::string& file) {
    marks[file] = Mark::open;
    path.push_back(file);
    for (const std::string& next : edges[file]) {
      if (marks[next] == Mark::open) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it)
          cycle += *it + " -> ";
        cycles.push_back(cycle + next);
      } else if (marks[next] == Mark::none) {
        visit(next);
      }
    }
    path.pop_back();
    marks[file] = Mark::done;
  };
  for (const Source& source : all) {
    if (marks[source.path] == Mark::none) visit(source.path);
  }
  return cycles;
}

TEST(Layers, TheTableIsOrderedBottomUp) {
  std::set<std::string> seen;
  for (const auto& [name, below] : kLayers) {
    for (const std::string& lower : below) EXPECT_TRUE(seen.count(lower)) << name << " > " << lower;
    seen.insert(name);
  }
}

TEST(Layers, EveryFolderHasItsPlace) {
  const auto faults = folders_without_a_place(sources(kSource));
  EXPECT_TRUE(faults.empty()) << lines(faults);
}

TEST(Layers, IncludesRunOnlyDownwards) {
  const auto faults = upward_includes(sources(kSource));
  EXPECT_TRUE(faults.empty()) << lines(faults);
}

TEST(Layers, DesktopAndWebViewHeadersStayInTheirFolders) {
  const auto faults = misplaced_system_headers(sources(kSource));
  EXPECT_TRUE(faults.empty()) << lines(faults);
}

TEST(Layers, NoFileIncludesItselfThroughOthers) {
  const auto cycles = include_cycles(sources(kSource));
  EXPECT_TRUE(cycles.empty()) << lines(cycles);
}

// The guard itself: a rule it cannot break proves nothing.
TEST(Layers, TheScanSeesTheProgram) {
  const std::vector<Source> all = sources(kSource);
  EXPECT_GT(all.size(), 100u);
  const auto main =
      std::find_if(all.begin(), all.end(), [](const Source& s) { return s.path == "main.cpp"; });
  ASSERT_NE(main, all.end());
  EXPECT_EQ(main->folder, "main");
  EXPECT_TRUE(std::any_of(main->includes.begin(), main->includes.end(),
                          [](const Include& i) { return i.source == "app/app.hpp"; }));
  EXPECT_EQ(layer_of("ocr/image/image_decode.hpp"), "ocr/image");
  EXPECT_EQ(layer_of("features.hpp"), "features");
}

// A small tree with one fault of each kind, in every way the compiler would accept it.
TEST(Layers, PlantedFaultsAreFound) {
  ql::test::TempDir root;
  const auto plant = [&](const std::string& path, const std::string& text) {
    fs::create_directories((root.path() / path).parent_path());
    ql::test::write_file(root.path() / path, text);
  };
  plant("core/result.hpp", "#pragma once\n");
  plant("app/app.hpp", "#include \"core/result.hpp\"\n");
  plant("platform/x11/desktop.cpp",
        "#include \"platform/x11/desktop.hpp\"\n#include <X11/Xlib.h>\n");
  plant("platform/x11/desktop.hpp", "#include \"core/result.hpp\"\n");
  plant("platform/by_root.hpp", "#include \"app/app.hpp\"\n");
  plant("platform/by_brackets.hpp", "#include <app/app.hpp>\n");
  plant("platform/by_relative_path.hpp", "#  include \"../app/app.hpp\"\n");
  plant("platform/implementation.hpp", "#include \"x11/desktop.hpp\"\n");
  plant("app/toolkit.cpp", "#include <gtk/gtk.h>\n#include \"gdk/gdkx.h\"\n");
  plant("shell/first.hpp", "#include \"shell/second.hpp\"\n");
  plant("shell/second.hpp", "#include \"first.hpp\"\n");
  plant("stray/file.cpp", "\n");
  const std::vector<Source> all = sources(root.path());

  EXPECT_EQ(upward_includes(all),
            (std::vector<std::string>{
                "platform/by_brackets.hpp:1 includes app/app.hpp (platform may not reach app)",
                "platform/by_relative_path.hpp:1 includes ../app/app.hpp (platform may not "
                "reach app)",
                "platform/by_root.hpp:1 includes app/app.hpp (platform may not reach app)",
                "platform/implementation.hpp:1 includes x11/desktop.hpp (platform may not "
                "reach platform/x11)"}));
  EXPECT_EQ(misplaced_system_headers(all),
            (std::vector<std::string>{"app/toolkit.cpp:1 includes gtk/gtk.h",
                                      "app/toolkit.cpp:2 includes gdk/gdkx.h"}));
  EXPECT_EQ(include_cycles(all),
            (std::vector<std::string>{"shell/first.hpp -> shell/second.hpp -> shell/first.hpp"}));
  EXPECT_EQ(folders_without_a_place(all),
            (std::vector<std::string>{"stray/file.cpp: folder stray is not in the layer table"}));
}

}  // namespace
