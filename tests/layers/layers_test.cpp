// The layers of src/ as docs/architecture.md draws them: each folder includes only itself and
// the folders below it, nothing includes in a cycle, and the headers of X11, GDK, GTK and
// WebKit appear only where the desktop and the web view are implemented.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    {"ocr/image", {"core"}},
    {"ocr/ppocr", {"core", "ocr/image"}},
    {"ocr/tesseract", {"core", "ocr/image"}},
    {"ocr/command", {"core", "platform", "app", "ocr/image", "ocr/ppocr", "ocr/tesseract"}},
    {"ocr/tool", {"core", "ocr/image", "ocr/ppocr", "ocr/tesseract", "ocr/command"}},
    {"features", {"core", "platform", "app", "shell", "translate", "windows", "ocr/command"}},
    {"main",
     {"core", "platform", "platform/x11", "app", "host", "shell", "translate", "windows",
      "ocr/command", "features"}},
};

// System headers of the desktop and the web view, by the folders that may include them.
struct HeaderRule {
  std::string prefix;
  std::set<std::string> allowed;
};
const std::vector<HeaderRule> kHeaderRules = {
    {"X11/", {"platform/x11"}},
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
  bool system = false;
  int line = 0;
};

struct Source {
  std::string path;    // relative to src/
  std::string folder;  // its layer: "app", "ocr/image", "main", ...
  std::vector<Include> includes;
};

// A file's layer: its folder, or its own name for the files at the top of src/.
std::string layer_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return fs::path(path).stem().string();
  return path.substr(0, slash);
}

std::vector<Source> sources() {
  std::vector<Source> found;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    Source source;
    source.path = fs::relative(entry.path(), kSource).generic_string();
    source.folder = layer_of(source.path);
    std::ifstream in(entry.path());
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      const auto hash = text.find_first_not_of(" \t");
      if (hash == std::string::npos || text.compare(hash, 8, "#include") != 0) continue;
      const auto open = text.find_first_of("\"<", hash + 8);
      if (open == std::string::npos) continue;
      const char closing = text[open] == '"' ? '"' : '>';
      const auto close = text.find(closing, open + 1);
      if (close == std::string::npos) continue;
      source.includes.push_back({text.substr(open + 1, close - open - 1), closing == '>', number});
    }
    found.push_back(std::move(source));
  }
  std::sort(found.begin(), found.end(),
            [](const Source& a, const Source& b) { return a.path < b.path; });
  return found;
}

bool is_source(const std::string& path) {
  return fs::is_regular_file(kSource / path);
}

const std::set<std::string>* allowed_below(const std::string& folder) {
  for (const auto& [name, below] : kLayers) {
    if (name == folder) return &below;
  }
  return nullptr;
}

TEST(Layers, TheTableIsOrderedBottomUp) {
  std::set<std::string> seen;
  for (const auto& [name, below] : kLayers) {
    for (const std::string& lower : below) EXPECT_TRUE(seen.count(lower)) << name << " > " << lower;
    seen.insert(name);
  }
}

TEST(Layers, EveryFolderHasItsPlace) {
  for (const Source& source : sources())
    EXPECT_NE(allowed_below(source.folder), nullptr)
        << source.path << ": folder " << source.folder << " is not in the layer table";
}

TEST(Layers, IncludesRunOnlyDownwards) {
  for (const Source& source : sources()) {
    const std::set<std::string>* below = allowed_below(source.folder);
    if (!below) continue;
    for (const Include& include : source.includes) {
      if (include.system || !is_source(include.target)) continue;  // generated files
      const std::string target = layer_of(include.target);
      if (target == source.folder) continue;
      EXPECT_TRUE(below->count(target))
          << source.path << ":" << include.line << " includes " << include.target << " ("
          << source.folder << " may not reach " << target << ")";
    }
  }
}

TEST(Layers, DesktopAndWebViewHeadersStayInTheirFolders) {
  for (const Source& source : sources()) {
    for (const Include& include : source.includes) {
      if (!include.system) continue;
      for (const HeaderRule& rule : kHeaderRules) {
        if (include.target.rfind(rule.prefix, 0) != 0) continue;
        EXPECT_TRUE(rule.allowed.count(source.folder))
            << source.path << ":" << include.line << " includes <" << include.target << ">";
        break;  // the first, most specific rule decides
      }
    }
  }
}

TEST(Layers, NoFileIncludesItselfThroughOthers) {
  const std::vector<Source> all = sources();
  std::map<std::string, std::vector<std::string>> edges;
  for (const Source& source : all) {
    for (const Include& include : source.includes) {
      if (!include.system && is_source(include.target))
        edges[source.path].push_back(include.target);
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
  EXPECT_TRUE(cycles.empty()) << cycles.front();
}

// The guard itself: a rule it cannot break proves nothing.
TEST(Layers, TheScanSeesTheProgram) {
  const std::vector<Source> all = sources();
  EXPECT_GT(all.size(), 100u);
  const auto main =
      std::find_if(all.begin(), all.end(), [](const Source& s) { return s.path == "main.cpp"; });
  ASSERT_NE(main, all.end());
  EXPECT_EQ(main->folder, "main");
  EXPECT_TRUE(std::any_of(main->includes.begin(), main->includes.end(),
                          [](const Include& i) { return i.target == "app/app.hpp"; }));
  EXPECT_EQ(layer_of("ocr/image/image_decode.hpp"), "ocr/image");
  EXPECT_EQ(layer_of("features.hpp"), "features");
}

}  // namespace
