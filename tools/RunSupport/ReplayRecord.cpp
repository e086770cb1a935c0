/*
 * Reads and writes gzip files and checks a recording's bytes, which are a row of input blocks of
 * kInputStateBlockBytes each. Reading rests on ReplayRecord_ReadGzPieces, which hands decompressed
 * chunks to a callback; ReplayRecord_ReadGz is the same with a callback that appends. File
 * failures come back as false with a reason in error, while ReplayRecord_Fault returns its reason
 * as text, empty when it finds none.
 */
#include "tools/RunSupport/ReplayRecord.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "Files/IO/IO_Record.h"

namespace {

// Where the held flags of keys and of the mouse buttons lie in a block.
constexpr size_t kKeyHeldAt = 2060;
constexpr size_t kKeyHeldBytes = 256;
constexpr size_t kMouseHeldAt = 2908;
constexpr size_t kMouseHeldBytes = 30;

}  // namespace

bool ReplayRecord_ReadGzPieces(const std::string& path, const std::function<bool(const char*, size_t)>& take,
                               std::string* error) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) {
    *error = path + " cannot be opened";
    return false;
  }
  std::vector<char> chunk(size_t{1} << 16);
  int n = 0;
  while ((n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
    // When take stops the reading, the result is false but error is left untouched.
    if (!take(chunk.data(), static_cast<size_t>(n))) {
      gzclose(file);
      return false;
    }
  }
  int code = Z_OK;
  const char* const said = gzerror(file, &code);
  const std::string reason = said ? said : "unknown";  // the text goes with the file
  gzclose(file);
  if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) {
    *error = path + " cannot be read: " + reason;
    return false;
  }
  return true;
}

bool ReplayRecord_ReadGz(const std::string& path, std::string* bytes, std::string* error) {
  bytes->clear();
  return ReplayRecord_ReadGzPieces(
      path,
      [bytes](const char* piece, size_t size) {
        bytes->append(piece, size);
        return true;
      },
      error);
}

bool ReplayRecord_WriteGz(const std::string& path, const std::string& bytes, std::string* error) {
  gzFile file = gzopen(path.c_str(), "wb9");
  if (!file) {
    *error = path + " cannot be created";
    return false;
  }
  const bool whole = bytes.empty() ||
                     gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
  // The close stands first in the test so that it happens even after a short write. It also writes
  // out what zlib still buffers, so its result counts.
  if (gzclose(file) != Z_OK || !whole) {
    *error = path + " cannot be written";
    return false;
  }
  return true;
}

// The division drops a partial block at the end, which ReplayRecord_Fault reports.
int ReplayRecord_Steps(const std::string& bytes) { return static_cast<int>(bytes.size() / kInputStateBlockBytes); }

std::string ReplayRecord_Fault(const std::string& bytes) {
  if (bytes.empty()) return "it holds no step";
  if (bytes.size() % kInputStateBlockBytes != 0) return "it is not made of whole steps";
  // Only the last step is searched for held input, as earlier ones may rightly hold keys.
  const size_t last = bytes.size() - kInputStateBlockBytes;
  std::string held;
  for (size_t key = 0; key < kKeyHeldBytes; ++key) {
    if (bytes[last + kKeyHeldAt + key] != 0) held += " key " + std::to_string(key);
  }
  for (size_t button = 0; button < kMouseHeldBytes; ++button) {
    if (bytes[last + kMouseHeldAt + button] != 0) held += " mouse button " + std::to_string(button);
  }
  // Each item brings its own leading space, so key 37 gives "it ends with held: key 37".
  return held.empty() ? "" : "it ends with held:" + held;
}
