#pragma once
// Where the running program's executable lies: what its own files (the OCR module, the
// models) are found beside.
#include <filesystem>
#include <optional>

namespace ql {

// The running program's executable, when it can be determined.
std::optional<std::filesystem::path> current_executable();

}  // namespace ql
