#pragma once
// The program's icon as the desktop is given it: square PNG files of several sizes.
#include <cstddef>

namespace ql::platform {

struct IconImage {
  int size = 0;  // pixels of a side
  const unsigned char* png = nullptr;
  std::size_t png_size = 0;
};

}  // namespace ql::platform
