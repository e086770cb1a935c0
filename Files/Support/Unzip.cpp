#include "Files/Support/Unzip.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"

namespace {

// Longest extracted path, without its terminator.
constexpr size_t kPathBytes = 1024;
// An entry claiming more than this is not extracted: a small archive can inflate to gigabytes on
// disk, and no entry's data is let run past what it claims.
constexpr zip_uint64_t kLargestEntryBytes = zip_uint64_t{1} << 30;
// Entries are read and written in blocks of this size: large enough that a call's cost is lost
// in its data, small enough to stay in the processor's cache between the read and the write.
constexpr size_t kReadBlockBytes = size_t{256} << 10;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// An entry's bytes for the file writer, read in blocks until its data ends. The size its header
// declares is untrusted: memory is one block whatever it says, and data that ends early, runs
// past the declared size or fails the archive's own checks (a read error) marks the entry
// damaged and abandons the write.
class EntryPieces {
 public:
  EntryPieces(zip_file_t* entry, zip_uint64_t declaredBytes, std::vector<uint8_t>* block)
      : m_entry(entry), m_declaredBytes(declaredBytes), m_block(block) {}

  int64_t operator()(const void** bytes) {
    // Never more than one byte past the declared size: that byte tells data that runs on.
    const size_t wanted =
        static_cast<size_t>(std::min<zip_uint64_t>(m_block->size(), m_declaredBytes - m_readBytes + 1));
    const zip_int64_t got = zip_fread(m_entry, m_block->data(), wanted);
    if (got >= 0) m_readBytes += static_cast<zip_uint64_t>(got);
    if (got < 0 || m_readBytes > m_declaredBytes || (got == 0 && m_readBytes != m_declaredBytes)) {
      m_damaged = true;
      return -1;
    }
    *bytes = m_block->data();
    return got;
  }
  bool Damaged() const { return m_damaged; }

 private:
  zip_file_t* m_entry;
  zip_uint64_t m_declaredBytes;
  std::vector<uint8_t>* m_block;
  zip_uint64_t m_readBytes = 0;
  bool m_damaged = false;
};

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
  std::vector<uint8_t> block(kReadBlockBytes);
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
    char path[kPathBytes];
    const int length = std::snprintf(path, sizeof path, "%s/%s", folderPath != nullptr ? folderPath : "", name);
    // A path cut short could end in a part the check never saw.
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
      g_RunnerLog->Output("UNZIP: Failed to write compressed file entry :o");
      continue;
    }
    zip_file_t* const entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (entry == nullptr) continue;
    EntryPieces pieces(entry, stat.size, &block);
    const bool written = LoadSave_WriteSaveFileFrom(path, std::ref(pieces));
    zip_fclose(entry);
    if (pieces.Damaged()) {
      g_RunnerLog->Output("UNZIP: [%s] is damaged; not extracted\n", name);
    } else if (!written) {
      g_RunnerLog->Output("UNZIP: Failed to write compressed file entry :o");
    }
  }
  zip_close(archive);
  return static_cast<int>(count);
}
