// Windows finds a file whatever the letter case of its name; natively, paths
// given the Windows way are spelt as on disk first. Used by the POSIX layer
// of the Win32 file calls and by the extraction library's own file calls, so
// both find the same file.
#pragma once

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>

namespace posix_paths {

// Rewrites the '/'-separated `path` in place so that each component that
// exists only in another letter case is spelt as on disk (the smallest such
// name where several match, so the choice does not depend on the order the
// folder lists them in). After a component that exists in no case, the rest
// stays as given. "." and ".." are taken as they are.
inline void MatchLetterCase(char* path) {
  const size_t length = std::strlen(path);
  size_t start = path[0] == '/' ? 1 : 0;
  while (start < length) {
    size_t end = start;
    while (end < length && path[end] != '/') ++end;
    const char saved = path[end];
    path[end] = '\0';
    char* name = path + start;
    struct stat st;
    const bool dots = !std::strcmp(name, ".") || !std::strcmp(name, "..");
    if (end > start && !dots && lstat(path, &st) != 0) {
      // The folder above: ".", "/", or the path up to the separator before.
      const bool below_root = start > 1;
      if (below_root) path[start - 1] = '\0';
      DIR* dir = opendir(start == 0 ? "." : below_root ? path : "/");
      if (below_root) path[start - 1] = '/';
      char best[NAME_MAX + 1] = "";
      const size_t size = end - start;
      if (dir) {
        while (dirent* e = readdir(dir)) {
          if (std::strlen(e->d_name) == size && strcasecmp(e->d_name, name) == 0 && (!best[0] || std::strcmp(e->d_name, best) < 0))
            std::memcpy(best, e->d_name, size + 1);
        }
        closedir(dir);
      }
      if (!best[0]) {
        path[end] = saved;
        return;
      }
      std::memcpy(name, best, size);
    }
    path[end] = saved;
    start = end + 1;
  }
}

}  // namespace posix_paths
