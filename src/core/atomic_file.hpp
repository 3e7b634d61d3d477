#pragma once
// Writing a whole file so that readers find the old content or the new, never part of it,
// and so that nothing planted where the file goes (a link, a FIFO, a second name of another
// file) is followed, waited on or written through.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace ql {

// Writes bytes to a file made exclusively under a fresh name in path's folder, gives it
// mode, flushes it to disk and renames it over path (a link there is replaced, not
// followed). The temporary file is removed on failure. The folder must exist.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   mode_t mode);

}  // namespace ql
