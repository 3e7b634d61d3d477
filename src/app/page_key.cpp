#include "app/page_key.hpp"

#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "app/page_key_file.hpp"
#include "core/bounded_call.hpp"
#include "core/concat.hpp"
#include "core/debug_log.hpp"
#include "core/main_loop.hpp"

namespace ql {
namespace {

struct StoreAnswer {
  platform::SecretLookup found;
  bool took_new_key = false;
};

bool holds_key(const platform::SecretLookup& found) {
  return found.value && is_page_key(*found.value);
}

// The store's part of a start, on a thread of its own: its key, and the new key stored there
// when it answers without one (new_key is empty when a key file stands in).
StoreAnswer ask_store(platform::Secrets& secrets, const std::string& app_id,
                      const std::string& new_key, std::stop_token stop) {
  StoreAnswer answer{secrets.lookup(app_id, stop)};
  if (!holds_key(answer.found) && answer.found.service_available && !new_key.empty() &&
      !stop.stop_requested())
    answer.took_new_key = secrets.store(app_id, new_key, stop);
  return answer;
}

// The system's own text of either failure is in the debug log; what the pages show says what
// the user can do, and where the details are.
std::string unreadable_key_file_text(const std::filesystem::path& path) {
  return concat("密钥文件 ", path.string(),
                " 无法读取，之前保存的密钥本次打不开；请检查该文件的所有者和权限（原因见调试日志 ",
                debug_log_path(),
                "）。若文件已损坏，可删除它后重启程序生成新密钥，之前保存的密钥需重新填写");
}

std::string uncreatable_key_file_text(const std::filesystem::path& path) {
  return concat("没有可用的密钥环，密钥文件 ", path.string(), " 也无法创建（原因见调试日志 ",
                debug_log_path(),
                "）；请确认该文件夹可以写入、磁盘有空间，或解锁系统密钥环后重启程序");
}

// Another start that looked at the same moment wrote its key first: this start uses it, so
// both seal with one key. Nothing at the path (or no key there) is no such start.
Result<std::string> key_of_an_earlier_start(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return fail("no key file");
  QL_TRY_ASSIGN(std::string key, read_page_key_file(path));
  debug_log("secrets: another start made the key file first; its key serves");
  return key;
}

}  // namespace

PageKeys load_page_keys(const AppConfig& config, std::shared_ptr<platform::Secrets> secrets,
                        std::chrono::milliseconds bound) {
  const auto path = page_key_file_path();
  if (remove_empty_page_key_file(path))
    debug_log("secrets: the key file was empty (never written); it is made again");
  std::error_code ec;
  const bool file_present = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  std::optional<std::string> file_key;
  std::string unavailable;
  if (file_present) {
    auto read = read_page_key_file(path);
    if (read) {
      file_key = std::move(read).value();
    } else {
      debug_log("secrets: " + read.error().message);
      unavailable = unreadable_key_file_text(path);
    }
  }

  // Made before the store is asked: a store that takes it just as the bound passes and the
  // file written because it seemed not to then hold the same key.
  const std::string new_key = file_present ? "" : new_page_key();
  auto answer = call_with_bound<StoreAnswer>(
      [secrets, app_id = config.identifier, new_key](std::stop_token stop) {
        return ask_store(*secrets, app_id, new_key, stop);
      },
      bound);
  if (!answer) debug_log("secrets: the Secret Service did not answer in time; going on without it");

  PageKeys keys;
  // The file's key seals: it is within reach in every run, with or without the store.
  if (file_key) keys.open.push_back(*file_key);
  if (answer && holds_key(answer->found) && answer->found.value != file_key)
    keys.open.push_back(*answer->found.value);
  if (keys.open.empty() && !new_key.empty()) {
    if (answer && answer->took_new_key) {
      keys.open.push_back(new_key);
    } else if (auto created = create_page_key_file(path, new_key); created) {
      keys.open.push_back(new_key);
    } else if (auto first = key_of_an_earlier_start(path); first) {
      keys.open.push_back(std::move(first).value());
    } else {
      debug_log("secrets: " + created.error().message);
      unavailable = uncreatable_key_file_text(path);
    }
  } else if (keys.open.empty() && !file_present) {
    unavailable = "无法生成加密密钥（系统随机数不可用）";
  }
  if (!keys.open.empty())
    keys.seal = keys.open.front();
  else
    keys.unavailable = unavailable;
  return keys;
}

std::shared_ptr<PageKeysLookup> PageKeysLookup::start(const AppConfig& config,
                                                      std::shared_ptr<platform::Secrets> secrets,
                                                      std::chrono::milliseconds bound) {
  std::shared_ptr<PageKeysLookup> lookup(new PageKeysLookup());
  // The thread keeps its own copy of the configuration: a lookup that outlives main (the
  // program quits while the store is still asked) reads nothing that is gone.
  std::thread([lookup, config, secrets = std::move(secrets), bound] {
    PageKeys keys = load_page_keys(config, secrets, bound);
    run_on_main([lookup, keys = std::move(keys)]() mutable { lookup->answer(std::move(keys)); });
  }).detach();
  return lookup;
}

std::shared_ptr<PageKeysLookup> PageKeysLookup::known(PageKeys keys) {
  std::shared_ptr<PageKeysLookup> lookup(new PageKeysLookup());
  lookup->keys_ = std::move(keys);
  return lookup;
}

void PageKeysLookup::when_known(std::function<void(const PageKeys&)> then) {
  if (keys_)
    then(*keys_);
  else
    waiting_.push_back(std::move(then));
}

void PageKeysLookup::answer(PageKeys keys) {
  keys_ = std::move(keys);
  // Each waiter may ask again (a window built from another's callback): taken first.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& then : waiting) then(*keys_);
}

}  // namespace ql
