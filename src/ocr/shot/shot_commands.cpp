/*
 * Connects the screenshot functions to the command table and owns what they share. One picture
 * slot serves the commands and the action, so a picture stored by a start from either is the one
 * that shot_backdrop shows, shot_region takes and shot_cancel drops.
 */
#include "ocr/shot/shot_commands.hpp"

#include <iostream>
#include <memory>

#include "app/actions.hpp"
#include "ocr/shot/inplace_card.hpp"
#include "ocr/shot/overlay.hpp"
#include "ocr/shot/region_pipeline.hpp"
#include "ocr/shot/shot_rect.hpp"

namespace ql {

Result<void> add_shot_commands(CommandTable& table, OcrEngines engines) {
  using arg::key;
  using arg::Optional;
  using arg::String;
  using ShotRectArg = arg::Record<shot::ShotRect, shot::read_shot_rect>;
  auto slot = std::make_shared<shot::FrozenScreenSlot>();
  // The pool jobs of shot_region keep a plain reference to these engines after the command
  // returns; the copy of this pointer in the table's handler keeps them alive.
  auto recognisers = std::make_shared<const OcrEngines>(std::move(engines));
  QL_TRY(table.add({
      command("shot_start", Runs::loop,
              [slot](App& app) -> Result<json> {
                QL_TRY(shot::start_screenshot(app, *slot));
                return json(nullptr);
              }),
      command("shot_cancel", Runs::loop,
              [slot](App& app) { return shot::shot_cancel(app, *slot); }),
      command("shot_backdrop", Runs::loop, [slot](App&) { return shot::shot_backdrop(*slot); }),
      deferred_command(
          "shot_region", Runs::task,
          [slot, recognisers](App& app, const Reply& reply, const shot::ShotRect& rect) {
            shot::start_shot_region(app, *slot, *recognisers, rect, reply);
          },
          key<ShotRectArg>("rect")),
      command("hide_inplace", Runs::loop, shot::hide_inplace),
      command("open_in_main", Runs::loop, shot::open_in_main, key<Optional<String>>("text"),
              key<Optional<arg::ImageText>>("image")),
  }));
  // Reached only when every command was added. An action has no reply to carry an error, so a
  // failed start is printed to stderr.
  return table.add_action(kStartScreenshotAction, [slot](App& app) {
    if (auto started = shot::start_screenshot(app, *slot); !started)
      std::cerr << started.error().message << '\n';
  });
}

}  // namespace ql
