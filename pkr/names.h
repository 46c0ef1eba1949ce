// Turning stored entry names into paths below the destination, and choosing
// entries by the caller's file lists.
#pragma once

#include <cstddef>

namespace pkr {

// Writes the stored name (folders separated by backslashes, or slashes) as a
// relative path with the platform's separator, or only its last part when
// `drop_folders`. False when the name is empty, absolute, carries a drive or
// stream colon, or has a component that could climb out of the destination
// ("..", or only dots and spaces, which Windows trims to ".." or nothing).
bool relative_path(const char* stored, bool drop_folders, char* out, size_t out_size);

// True when `name` matches one of the patterns in `list` (separated by line
// breaks or carriage returns; '*' and '?' wildcards; letter case ignored). A
// pattern without a folder part is matched against the name's last part too,
// unless `full_match`.
bool matches_list(const char* name, const char* list, bool full_match);

}  // namespace pkr
