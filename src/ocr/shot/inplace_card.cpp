/*
 * Shows, hides and leaves the in-place result window. The window is created on first show and only
 * hidden afterwards, so later shows move and reuse it. Opening in the main window hides the card,
 * then passes its image and text on as events.
 */
#include "ocr/shot/inplace_card.hpp"

#include "app/actions.hpp"
#include "app/events.hpp"
#include "app/window_catalogue.hpp"
#include "core/debug_log.hpp"

namespace ql::shot {

bool show_inplace_card(App& app, const CardPlacement& card) {
  WindowHost& windows = app.windows();
  if (windows.exists(kInplaceWindow)) {
    // The frame is set before showing, so a hidden card does not appear at its previous place.
    windows.set_frame(kInplaceWindow, card.x, card.y, card.width, card.height);
    windows.show(kInplaceWindow);
    windows.unminimize(kInplaceWindow);
    windows.focus(kInplaceWindow);
    windows.focus_view(kInplaceWindow);
    return true;
  }
  WindowSpec spec = inplace_window_spec();
  spec.width = nearest_i32(card.logical_width);
  spec.height = nearest_i32(card.logical_height);
  spec.visible = true;
  if (!windows.create(spec)) {
    debug_log("inplace 窗口创建失败: 已有同名窗口 inplace");
    return false;
  }
  windows.set_frame(kInplaceWindow, card.x, card.y, card.width, card.height);
  windows.focus(kInplaceWindow);
  return true;
}

Result<json> hide_inplace(App& app) {
  if (app.windows().exists(kInplaceWindow)) app.windows().hide(kInplaceWindow);
  return json(nullptr);
}

Result<json> open_in_main(App& app, const std::optional<std::string>& text,
                          const std::optional<std::string>& image) {
  if (app.windows().exists(kInplaceWindow)) app.windows().hide(kInplaceWindow);
  app.commands().run_action(app, kShowMainAction);
  // show_main queues its window work on the loop; the events queue behind it.
  if (image)
    send_event(app.windows(), "shot-pending", json{{"msg", "原位截图导入"}, {"image", *image}});
  // Empty text sends no event, whereas an image is sent whenever it is present; with both, the
  // image event goes first.
  if (text && !text->empty()) send_event(app.windows(), "translate-text", json(*text));
  return json(nullptr);
}

}  // namespace ql::shot
