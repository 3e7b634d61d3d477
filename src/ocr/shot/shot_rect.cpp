/*
 * Maps the overlay page's JSON to a ShotRect through one table of six fields, built on the first
 * call and shared by later ones; dpr and shotMode are the optional ones.
 */
#include "ocr/shot/shot_rect.hpp"

#include "app/record_reader.hpp"

namespace ql::shot {

Result<ShotRect> read_shot_rect(const json& value) {
  using arg::Number;
  using arg::Optional;
  static const RecordShape<ShotRect> shape{
      "struct ShotRect",
      {field<Number>("x", &ShotRect::x, true), field<Number>("y", &ShotRect::y, true),
       field<Number>("width", &ShotRect::width, true),
       field<Number>("height", &ShotRect::height, true),
       field<Optional<Number>>("dpr", &ShotRect::dpr),
       field<Optional<arg::String>>("shotMode", &ShotRect::shotMode)},
      6};
  return read_record(value, shape);
}

}  // namespace ql::shot
