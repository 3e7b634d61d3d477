#include "core/openmp_limit.hpp"

#include <dlfcn.h>

namespace ql {

void limit_openmp_to_one_thread() {
  // Looked up rather than linked: only the OCR libraries bring the runtime in.
  using SetLevels = void (*)(int);
  if (auto set_levels =
          reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
    set_levels(0);  // no active level: each region gets one thread
}

}  // namespace ql
