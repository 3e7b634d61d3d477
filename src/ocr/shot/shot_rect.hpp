#pragma once
// The region the overlay page selected, as shot_region receives it.
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace ql::shot {

struct ShotRect {
  double x = 0, y = 0, width = 0, height = 0;  // CSS pixels of the overlay page
  std::optional<double> dpr;
  std::optional<std::string> shotMode;

  // The mode the capture runs in: "image" when the page sent none.
  std::string mode() const { return shotMode ? *shotMode : "image"; }
};

// From an object (any order, other members ignored) or an array of exactly six elements.
Result<ShotRect> read_shot_rect(const json& value);

}  // namespace ql::shot
