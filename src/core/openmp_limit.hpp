#pragma once

namespace ql {

// Makes every OpenMP parallel region of the process run on the thread that enters it.
// Tesseract's runtime otherwise starts a pool per core for each recognition, which here is
// several times the CPU for no gain in time; the environment variable for this is read when
// the runtime is loaded, before main, so the limit is set through the runtime itself. Does
// nothing when no OpenMP runtime is loaded. Call before other threads start.
void limit_openmp_to_one_thread();

}  // namespace ql
