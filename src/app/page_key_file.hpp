#pragma once
// The key that protects the pages' secrets at rest, kept in a private file where no Secret
// Service runs. The file never follows links, never belongs to someone else and is never
// readable by anyone but its owner.
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace ql {

// $XDG_CONFIG_HOME (else ~/.config)/com.quorlin.desktop/secret.key
std::filesystem::path page_key_file_path();

// A fresh key: base64 of 32 random bytes.
std::string new_page_key();

// True for base64 text of exactly 32 bytes.
bool is_page_key(const std::string& text);

// Reads the key; fails for a missing file, a link, anything but a regular file (without
// waiting on a FIFO), a file of another user, a file with a second name (a hard link), or bad
// content; a refused file is left as it is. A file of ours that others may read is tightened
// to 0600 first.
Result<std::string> read_page_key_file(const std::filesystem::path& path);

// Removes the file when it is an empty regular file of ours with no other name, and says
// whether it did: such a file holds no key, so nothing was ever sealed with it.
bool remove_empty_page_key_file(const std::filesystem::path& path);

// Creates the file with mode 0600 holding the key, whole from the moment it has its name, and
// never in place of anything at the path (a file, a link): then it fails, with the system's
// "File exists". Its folder is made 0700, or tightened to 0700 when it exists with looser
// permissions.
Result<void> create_page_key_file(const std::filesystem::path& path, const std::string& key);

}  // namespace ql
