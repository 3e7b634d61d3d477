#include "shell/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/atomic_file.hpp"
#include "core/concat.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

Result<std::string> own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail(ec.message());
  return path.string();
}

// Exec= quoting: inside double quotes, " ` $ and \ take a backslash; % is doubled (field
// codes). Then the value as a whole escapes its backslashes once more (string values).
std::string exec_value(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

}  // namespace

std::filesystem::path autostart_entry_path() {
  return user_config_folder() / "autostart" / "quorlin.desktop";
}

Result<std::string> autostart_entry(const std::string& executable) {
  for (unsigned char c : executable) {
    if (c < 0x20 || c == 0x7f) return fail("程序路径包含控制字符，无法写入自启动项");
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorlin\n"
         "Comment=岚栖 Quorlin - 轻量翻译工具\n"
         "Exec=" +
         exec_value(executable) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Result<json> set_autostart(bool enabled) {
  QL_TRY_ASSIGN(const std::string executable, own_executable());
  const auto path = autostart_entry_path();
  std::error_code ec;
  // A change that did not reach the entry is refused, so the box never shows a state the
  // next log-in will not have.
  if (!enabled) {
    std::filesystem::remove(path, ec);
    if (ec) return fail(concat("remove ", path.string(), ": ", ec.message()));
    return json(false);
  }
  QL_TRY_ASSIGN(const std::string entry, autostart_entry(executable));
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(concat("create ", path.parent_path().string(), ": ", ec.message()));
  QL_TRY(write_file_atomically(path, entry, 0644));
  return json(true);
}

Result<json> get_autostart() {
  std::error_code ec;
  return json(std::filesystem::exists(autostart_entry_path(), ec));
}

}  // namespace ql
