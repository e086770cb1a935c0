#include "Files/Support/Unzip.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"

namespace {

// Longest extracted path, without its terminator.
constexpr size_t kPathBytes = 1024;
// An entry claiming more than this is not read: an archive of a few bytes could otherwise ask
// for any amount of memory.
constexpr zip_uint64_t kLargestEntryBytes = zip_uint64_t{1} << 30;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool Unzip_EntryNameIsSafe(const char* name) {
  if (name == nullptr || name[0] == '\0' || IsSeparator(name[0])) return false;
  // A drive ("C:...") names a place of its own.
  if (name[1] == ':') return false;
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == '\0') return true;
      part = p + 1;
    }
  }
}

int Command_Unzip(const char* archivePath, const char* folderPath, int, int, int) {
  int error = 0;
  zip_t* const archive = archivePath != nullptr ? zip_open(archivePath, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) {
    g_RunnerLog->Output("Unable to open %s for decompression", archivePath != nullptr ? archivePath : "");
    return 0;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* const name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (name == nullptr || zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0) continue;
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0) continue;  // folders
    if (!Unzip_EntryNameIsSafe(name)) {
      g_RunnerLog->Output("UNZIP: [%s] leaves the destination folder; not extracted\n", name);
      continue;
    }
    if (stat.size > kLargestEntryBytes) {
      g_RunnerLog->Output("UNZIP: [%s] is too large to extract\n", name);
      continue;
    }
    zip_file_t* const entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (entry == nullptr) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(stat.size));
    zip_int64_t total = zip_fread(entry, bytes.data(), stat.size);
    if (total >= 0 && static_cast<zip_uint64_t>(total) < stat.size) {
      std::printf("read underflow detected");
      while (static_cast<zip_uint64_t>(total) < stat.size) {
        const zip_int64_t more = zip_fread(entry, bytes.data() + total, stat.size - static_cast<zip_uint64_t>(total));
        if (more <= 0) break;
        total += more;
      }
    }
    zip_fclose(entry);
    if (total < 0) total = 0;
    char path[kPathBytes];
    const int length = std::snprintf(path, sizeof path, "%s/%s", folderPath != nullptr ? folderPath : "", name);
    // A path cut short could end in a part the check never saw.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path ||
        !LoadSave_WriteSaveFile(path, bytes.data(), total)) {
      g_RunnerLog->Output("UNZIP: Failed to write compressed file entry :o");
    }
  }
  zip_close(archive);
  return static_cast<int>(count);
}
