#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "platform/secrets.hpp"

namespace ql {

// The per-user keys the pages protect their secrets with.
struct PageKeys {
  // The key new secrets are sealed with; none when no key can be kept (the pages then keep
  // secrets out of storage rather than store them in clear).
  std::optional<std::string> seal;
  // Every key within reach this run, the sealing key first: a value sealed under any of them
  // opens. A value sealed under none stays stored, locked, until the user replaces it.
  std::vector<std::string> open;
  // Why there is no sealing key, in the user's words (the system's own text is in the debug
  // log); empty when there is one. The pages say it where a secret cannot be kept.
  std::string unavailable;
};

// How long a start waits on the desktop's secret store (a prompt nobody answers, a service
// that hangs) before it goes on as if none ran.
inline constexpr std::chrono::milliseconds kSecretStoreBound{4000};

// The keys of this run: the private key file's (which seals whenever it exists) and the
// desktop's secret store's, asked off this thread within `bound`. With neither, a new key goes
// to the store when it answers and takes it, else to a new key file. A key file that exists
// but cannot be read is left as it is and no new key replaces it; an empty one (left by a
// start cut off between making it and writing it: nothing was ever sealed with it) counts as
// missing and is replaced.
PageKeys load_page_keys(const AppConfig& config, std::shared_ptr<platform::Secrets> secrets,
                        std::chrono::milliseconds bound = kSecretStoreBound);

// The keys of this run, looked up beside the start: begun in the process's first moments,
// answered on the loop thread while the toolkit, the web context and the web process come up.
// The pages load only once the keys are known (they open and seal their secrets with them).
class PageKeysLookup {
 public:
  // Runs load_page_keys on a thread of its own, which shares ownership of all it reads and
  // ends by itself, within the store's bound; the answer goes to the loop.
  static std::shared_ptr<PageKeysLookup> start(const AppConfig& config,
                                               std::shared_ptr<platform::Secrets> secrets,
                                               std::chrono::milliseconds bound = kSecretStoreBound);
  // A lookup whose keys are known already.
  static std::shared_ptr<PageKeysLookup> known(PageKeys keys);

  // On the loop thread: runs `then` with the keys, at once when they are known, else when the
  // lookup answers, in the order the calls were made.
  void when_known(std::function<void(const PageKeys&)> then);
  // On the loop thread: the keys, none while the lookup runs.
  const std::optional<PageKeys>& keys() const { return keys_; }

 private:
  PageKeysLookup() = default;
  void answer(PageKeys keys);

  // Both touched on the loop thread only.
  std::optional<PageKeys> keys_;
  std::vector<std::function<void(const PageKeys&)>> waiting_;
};

}  // namespace ql
