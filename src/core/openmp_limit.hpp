#pragma once

namespace ql {

// Makes every OpenMP parallel region of the process run on the thread that enters it.
// Tesseract's runtime otherwise starts a pool per core for each recognition, which here is
// several times the CPU for no gain in time. The runtime reads the limit from the environment
// when it is loaded, which is with the OCR module, on the first recognition. Changes the
// environment: call before other threads start.
void limit_openmp_to_one_thread();

}  // namespace ql
