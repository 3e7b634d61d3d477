/*
 * Checks whether the runtime folder and the session bus address in the environment can be used,
 * and works out which variables to change. settle_environment only gathers changes and reasons,
 * though it may create the cache folder on the way; apply_environment_changes then writes them to
 * the process. The bus check tries real socket connections, and an address that cannot be checked
 * is kept. Applying must come before other threads start, as setenv races their getenv calls; an
 * Environment copied earlier does not see the changes.
 */
#include "core/environment_settling.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "core/concat.hpp"
#include "core/unique_fd.hpp"
#include "core/user_folders.hpp"

namespace ql {
namespace {

constexpr std::string_view kRuntimeVariable = "XDG_RUNTIME_DIR";
constexpr std::string_view kBusVariable = "DBUS_SESSION_BUS_ADDRESS";
// Where WebKit's sandbox puts the socket of its D-Bus proxy, below the runtime folder.
constexpr std::string_view kSandboxProxySocket = "/webkitgtk/bus-proxy-XXXXXX";

// D-Bus addresses escape bytes as %xx.
std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be present: for "%2" at the end, i + 2 equals the size and the text is
    // refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const std::string hex(text.substr(i + 1, 2));
    char* end = nullptr;
    const long byte = std::strtol(hex.c_str(), &end, 16);
    // strtol stops at the first character that is no hex digit, so "%2g" is refused while "%2f"
    // gives '/'.
    if (end != hex.c_str() + 2) return std::nullopt;
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

// A socket address for a path or (with the leading NUL) an abstract name.
bool connects(const std::string& name, bool abstract) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  // A path must leave room for its terminating NUL; an abstract name need not.
  if (name.empty() || name.size() + offset + (abstract ? 0 : 1) > sizeof address.sun_path)
    return false;
  // For an abstract name the copy starts at index 1, and the zeroed array supplies the leading
  // NUL.
  std::memcpy(address.sun_path + offset, name.data(), name.size());
  // Ends exactly at the last byte of the name: in an abstract address trailing zeros would count
  // as part of the name and lead to a different socket.
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size());
  // Non-blocking: a listener whose backlog is full answers EAGAIN at once, and still listens.
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.ok()) return true;  // nothing learnt about the bus
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
  // Both errors mean that something may be listening; other failures, such as a missing file or a
  // refused connection, count as leading nowhere.
  return errno == EAGAIN || errno == EINPROGRESS;
}

// One entry of an address ("unix:path=/run/user/1000/bus,guid=…"): nullopt when it cannot be
// checked, else whether it leads nowhere.
std::optional<bool> entry_leads_nowhere(std::string_view entry) {
  constexpr std::string_view kUnix = "unix:";
  if (!entry.starts_with(kUnix)) return std::nullopt;
  std::string_view rest = entry.substr(kUnix.size());
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view pair = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    // Keys such as guid are skipped; the first path or abstract key decides for the entry.
    if (key != "path" && key != "abstract") continue;
    const auto name = unescaped(pair.substr(equals + 1));
    if (!name) return std::nullopt;
    return !connects(*name, key == "abstract");
  }
  return std::nullopt;  // runtime=yes, dir=, tmpdir=: not a socket named here
}

Result<void> make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  // A folder that is already there keeps its mode. Only one made here is narrowed to its owner,
  // and parents made along with it are not.
  if (std::filesystem::is_directory(folder, ec)) return {};
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(concat("create ", folder.string(), ": ", ec.message()));
  ::chmod(folder.c_str(), 0700);
  return {};
}

}  // namespace

std::size_t longest_sandbox_runtime_folder() {
  // With the 108 bytes sun_path has on Linux, 108 - 1 for the NUL - 27 for the socket's path
  // leaves 80.
  return sizeof(sockaddr_un::sun_path) - 1 - kSandboxProxySocket.size();
}

Result<void> check_runtime_folder(const std::filesystem::path& folder) {
  if (!folder.is_absolute()) return fail("not an absolute path");
  if (folder.native().size() > longest_sandbox_runtime_folder())
    return fail(concat("longer than ", std::to_string(longest_sandbox_runtime_folder()),
                       " characters, too long for the sandbox's socket"));
  struct stat info {};
  // stat follows links, so a link to a folder passes.
  if (::stat(folder.c_str(), &info) != 0) return fail(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fail("not a folder");
  // Creating a socket in a folder takes both write and search permission.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return fail(concat("not writable: ", std::strerror(errno)));
  return {};
}

bool bus_address_leads_nowhere(std::string_view address) {
  bool any = false;
  while (!address.empty()) {
    const std::size_t semicolon = address.find(';');
    const std::string_view entry = address.substr(0, semicolon);
    address =
        semicolon == std::string_view::npos ? std::string_view() : address.substr(semicolon + 1);
    if (entry.empty()) continue;
    const auto nowhere = entry_leads_nowhere(entry);
    // One entry that connects or cannot be checked keeps the whole address, as a client may use
    // any of them. "unix:path=/gone;tcp:host=h" is therefore kept because of its second entry.
    if (!nowhere || !*nowhere) return false;
    any = true;
  }
  // False for an empty address or a lone ";", where no entry was tested.
  return any;
}

SettledEnvironment settle_environment(const Environment& environment) {
  SettledEnvironment settled;
  const auto runtime = environment.get(kRuntimeVariable);
  const auto runtime_check =
      runtime ? check_runtime_folder(*runtime) : Result<void>(fail("not set"));
  if (!runtime_check) {
    const std::string why = concat(std::string(kRuntimeVariable), "=", runtime.value_or(""), " (",
                                   runtime_check.error().message, ")");
    const auto cache = user_cache_folder(environment);
    auto stand_in = make_private_folder(cache);
    if (stand_in) stand_in = check_runtime_folder(cache);
    if (stand_in) {
      settled.changes.push_back({std::string(kRuntimeVariable), cache.string(),
                                 concat(why, "; the cache folder stands in")});
    } else {
      // Neither folder will do: the reason names both failures, and a runtime value that is an
      // absolute path is left as it is.
      settled.sandbox_unusable = concat(why, "; nor the cache folder ", cache.string(), " (",
                                        stand_in.error().message, ")");
      // Not a folder by the XDG rules: ignored, as if unset.
      if (runtime && !std::filesystem::path(*runtime).is_absolute())
        settled.changes.push_back({std::string(kRuntimeVariable), std::nullopt, why});
    }
  }
  // An empty bus address is passed over like an unset one.
  if (const auto bus = environment.non_empty(kBusVariable);
      bus && bus_address_leads_nowhere(*bus)) {
    settled.changes.push_back({std::string(kBusVariable), std::nullopt,
                               concat(std::string(kBusVariable), "=", *bus, " leads to no bus")});
  }
  return settled;
}

// A change without a value removes the variable; an empty string sets it to empty. Existing values
// are overwritten.
void apply_environment_changes(const std::vector<EnvironmentChange>& changes) {
  for (const EnvironmentChange& change : changes) {
    if (change.value)
      ::setenv(change.name.c_str(), change.value->c_str(), 1);
    else
      ::unsetenv(change.name.c_str());
  }
}

}  // namespace ql
