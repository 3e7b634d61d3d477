#pragma once
// The clipboard through GTK, on the event-loop thread, which never waits on another program.
// What the program writes is marked as storable: when the outermost gtk_main ends (the
// program's way out), GTK hands it to a running clipboard manager, so that it stays after
// the program quits. Nothing waits on a manager before that.
#include <cstdint>

#include "platform/clipboard.hpp"

typedef struct _GtkClipboard GtkClipboard;

namespace ql::platform {

class GtkClipboardAccess final : public Clipboard {
 public:
  GtkClipboardAccess() = default;
  ~GtkClipboardAccess() override;
  GtkClipboardAccess(const GtkClipboardAccess&) = delete;
  GtkClipboardAccess& operator=(const GtkClipboardAccess&) = delete;

  void request_text(ClipboardTextReceiver receive) override;
  Result<void> write_text(const std::string& text) override;
  Result<void, ImageWriteError> write_image(const std::string& encoded) override;
  std::uint64_t change_count() const override { return changes_; }

 private:
  // The display's clipboard, watched for owner changes from its first use on.
  GtkClipboard* clipboard();
  static void on_owner_change(GtkClipboard*, void* event, void* self);

  GtkClipboard* clipboard_ = nullptr;  // owned by GTK
  std::uint64_t changes_ = 0;
};

}  // namespace ql::platform
