#pragma once
// Reading a file whose path comes from outside (the environment, a page): a FIFO or a device
// planted under that name must neither hold the reader nor feed it without end.
#include <cstddef>
#include <string>

#include "core/result.hpp"

namespace ql {

// The whole regular file at path, at most max_bytes. It is opened without blocking, so a FIFO
// without a writer fails at once; the error is the system's text, "not a regular file" or
// "file larger than N bytes".
Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

}  // namespace ql
