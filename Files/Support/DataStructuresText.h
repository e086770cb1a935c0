#pragma once
// The containers' text form: a little-endian byte stream (CByteStream) of a version tag, the
// container's counters and its values, carried as the stream's upper-case hexadecimal text.
// Saved games keep their maps this way, so the layout is fixed to the byte. Texts are untrusted:
// a reader refuses a count that cannot fit the bytes that are left and notices a text that ends
// before its values do; it never allocates more than the text could describe.
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/Stream.h"

// Version tags: the one each writer writes and the older one its reader also accepts.
enum DsTextTag : int32_t {
  DS_TAG_STACK_OLD = 101,
  DS_TAG_STACK = 102,
  DS_TAG_QUEUE_OLD = 201,
  DS_TAG_QUEUE = 202,
  DS_TAG_LIST_OLD = 301,
  DS_TAG_LIST = 302,
  DS_TAG_MAP_OLD = 401,
  DS_TAG_MAP = 402,
  DS_TAG_PRIORITY_OLD = 501,
  DS_TAG_PRIORITY = 502,
  DS_TAG_GRID_OLD = 601,
  DS_TAG_GRID = 602,
};

// How ReadValue reads each value of one container.
enum DsReadMode : int32_t {
  DS_READ_CURRENT = 0,  // current tags
  DS_READ_LEGACY = 1,   // asked for by the read built-ins' third argument
  DS_READ_OLDER = 2,    // the older tag of a kind
  DS_READ_MODE_COUNT,
};
inline constexpr const char* kDsReadModeNames[DS_READ_MODE_COUNT] = {"current", "legacy", "older"};
static_assert(sizeof(kDsReadModeNames) / sizeof(kDsReadModeNames[0]) == DS_READ_MODE_COUNT, "one name per mode");

// The mode a container's reader uses: legacy when asked, else older for the older tag.
inline DsReadMode DsText_ModeFor(bool legacy, bool olderTag) {
  return legacy ? DS_READ_LEGACY : (olderTag ? DS_READ_OLDER : DS_READ_CURRENT);
}

// Appends one value: its whole kind word, then the payload its word selects. Kinds without an
// encoding (objects, vectors, a real carrying a nested mark...) are written without payload and
// logged "Attempting to WriteValue for unsupported type %d\n" on the runner log.
void WriteValue(CByteStream* stream, const ScriptValue* value);
// Frees the value and reads one value into it. Returns false when the text ran out or held an
// impossible count (the value then holds what was read so far, safely). Nested arrays deeper
// than kMaxSavedArrayDepth are refused.
bool ReadValue(ScriptValue* value, CByteStream* stream, DsReadMode mode);

// The hexadecimal text of the bytes written so far.
std::string DsText_ToHex(const CByteStream& stream);

// Reading a container text: the decoded bytes and the checks shared by the six readers.
class DsTextReader {
 public:
  // Decodes the text (null reads as no bytes).
  explicit DsTextReader(const char* text);

  // The tag, or 0 when the text holds fewer than four bytes.
  int32_t ReadTag();
  // A 32-bit counter; marks the text short when fewer than four bytes are left.
  int32_t ReadInt();
  // A count of items of at least minBytesEach bytes: false (and the text marked bad) when it is
  // negative or more than the bytes left could hold.
  bool ReadCount(int32_t* count, int64_t minBytesEach);
  // One value in the given mode; a false result marks the text bad.
  void ReadValue(ScriptValue* value, DsReadMode mode);

  // True once any read ran past the bytes or met an impossible count.
  bool Bad() const { return m_bad; }
  int64_t BytesLeft() const { return m_stream.GetSize() - m_stream.GetPosition(); }

 private:
  CByteStream m_stream;
  bool m_bad = false;
};
