/*
 * Registers the two page commands that reach the cloud and binds the vendor address into them. The
 * base is parsed once, at registration, and each handler keeps its own copy of the result. The
 * handlers only gather the page's arguments and pass the reply object on, through which the answer
 * comes later.
 */
#include "cloud/cloud_commands.hpp"

#include "app/config.hpp"
#include "cloud/cloud_fetch.hpp"
#include "cloud/update_check.hpp"

namespace ql {

std::string vendor_api_base(const Environment& environment) {
  return environment.non_empty("QL_BASE_VENDOR").value_or(std::string(kVendorApiOrigin));
}

Result<void> add_cloud_commands(CommandTable& table, const std::string& vendor_base) {
  using arg::key;
  using arg::Optional;
  using arg::String;
  using arg::Value;
  // An unusable base does not fail registration: its host stays empty, so cloud_fetch refuses each
  // call, and the update check can still use a base the page gives.
  VendorApi vendor = vendor_api(vendor_base);
  return table.add({
      deferred_command(
          "cloud_fetch", Runs::task,
          [vendor](App& app, const Reply& reply, const std::string& url,
                   const std::optional<std::string>& method,
                   const std::optional<std::string>& token, const std::optional<json>& body) {
            cloud_fetch(app, vendor, CloudCall{url, method, token, body}, reply);
          },
          key<String>("url"), key<Optional<String>>("method"), key<Optional<String>>("token"),
          key<Optional<Value>>("body")),
      deferred_command(
          "check_app_update", Runs::task,
          [base = vendor.base](App& app, const Reply& reply,
                               const std::optional<std::string>& given) {
            check_app_update(app, base, given, reply);
          },
          key<Optional<String>>("base")),
  });
}

}  // namespace ql
