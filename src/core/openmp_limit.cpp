/*
 * Sets OpenMP's thread cap in the environment, overwriting one already present.
 */
#include "core/openmp_limit.hpp"

#include <cstdlib>

namespace ql {

void limit_openmp_to_one_thread() {
  setenv("OMP_THREAD_LIMIT", "1", 1);
}

}  // namespace ql
