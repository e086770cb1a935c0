// The buffer's whole-range services: files (through the installed file access, since the file
// layer sits above the buffers), base64 and the MD5 and SHA-1 digests. Surfaces are the engine's:
// without its installed services (a program of the core alone), their operations say so once on
// stderr and do nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Support/Digest.h"
#include "Files/Support/FileAccess.h"
#include "Platform/MemoryManager.h"

namespace {

void NoteNoSurfaces(const char* operation) {
  static bool noted = false;
  if (noted) return;
  noted = true;
  fprintf(stderr, "BUFFER: [%s] no surfaces: the engine's buffer services are not installed; nothing done\n",
          operation);
}

bool IsUrl(const char* name) { return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0; }

IBufferServices* g_services = nullptr;

int64_t PositiveModulo(int64_t number, int64_t modulus) {
  const int64_t r = number % modulus;
  return r < 0 ? r + modulus : r;
}

}  // namespace

IBufferServices* IBuffer_SetServices(IBufferServices* services) {
  IBufferServices* const previous = g_services;
  g_services = services;
  return previous;
}

bool IBuffer::Save(const char* fileName, int offset, int size) {
  IFileAccess* const files = FileAccess();
  if (!fileName || !files) return false;
  int length = 0;
  uint8_t* const bytes = CopyOut(offset, size, &length);
  if (!bytes && m_size > 0) {
    if (g_RunnerLog) g_RunnerLog->Output("BUFFER: [%s] cannot be written: out of memory\n", fileName);
    return false;
  }
  const bool written = files->WriteFile(fileName, bytes, length);
  MEM_FREE(bytes);
  return written;
}

bool IBuffer::Load(const char* fileName, int sourceOffset, int size, int destinationOffset) {
  IFileAccess* const files = FileAccess();
  if (!fileName || IsUrl(fileName) || !files) return false;
  int64_t length = 0;
  void* const bytes = files->ReadFile(fileName, &length);
  if (!bytes) return false;
  // A buffer counts its bytes in 32 bits: a larger file cannot be taken whole.
  if (length > kBufferMaxSize) {
    MEM_FREE(bytes);
    return false;
  }
  CopyIn(bytes, static_cast<int>(length), sourceOffset, size, destinationOffset);
  MEM_FREE(bytes);
  return true;
}

void IBuffer::Base64Encode(ScriptValue* result, int offset, int size) {
  if (!result) return;
  int length = 0;
  uint8_t* const bytes = CopyOut(offset, size, &length);
  std::string text(static_cast<size_t>(Base64_EncodedSize(length)), '\0');
  Base64_Encode(bytes, length, text.data());
  ScriptValue_SetString(result, text.c_str());
  MEM_FREE(bytes);
}

bool IBuffer::Base64Decode(const char* text, int destinationOffset, int size) {
  if (!text) return false;
  // Room for every byte the text can hold and a few zeros; with a negative size the buffer
  // receives the zeros too.
  const int64_t blockLength = static_cast<int64_t>(strlen(text)) * 3 / 4 + 4;
  if (blockLength > kBufferMaxSize) return false;
  std::vector<uint8_t> block(static_cast<size_t>(blockLength), 0);
  Base64_Decode(text, blockLength, block.data(), false);
  CopyIn(block.data(), static_cast<int>(blockLength), 0, size, destinationOffset);
  return true;
}

namespace {

// Feeds a range of the buffer to a digest: a wrap buffer runs round its end as often as the size
// asks; the others clamp the offset and cut the size at the end.
template <typename Feed>
void FeedRange(const uint8_t* data, int64_t bufferSize, bool wraps, int offset, int size, Feed feed) {
  int64_t left = size < 0 ? bufferSize : size;
  int64_t at = 0;
  if (wraps) {
    at = PositiveModulo(offset, bufferSize);
  } else {
    at = std::clamp<int64_t>(offset, 0, bufferSize - 1);
    left = std::min(left, bufferSize - at);
  }
  while (left > 0) {
    const int64_t piece = std::min(left, bufferSize - at);
    feed(data + at, piece);
    left -= piece;
    at = 0;
  }
}

}  // namespace

void IBuffer::MD5(ScriptValue* result, int offset, int size) {
  if (!result || m_size <= 0) return;
  MD5Context context;
  MD5_Init(&context);
  FeedRange(m_data, m_size, m_type == BUFFER_WRAP, offset, size,
            [&](const uint8_t* bytes, int64_t length) { MD5_Update(&context, bytes, length); });
  MD5_Final(&context);
  char text[33];
  MD5_DigestText(context, text);
  ScriptValue_SetString(result, text);
}

void IBuffer::SHA1(ScriptValue* result, int offset, int size) {
  if (!result || m_size <= 0) return;
  SHA1Context context;
  SHA1_Reset(&context);
  FeedRange(m_data, m_size, m_type == BUFFER_WRAP, offset, size,
            [&](const uint8_t* bytes, int64_t length) { SHA1_Input(&context, bytes, length); });
  SHA1_Result(&context);
  char text[41];
  SHA1_DigestText(context, text);
  ScriptValue_SetString(result, text);
}

void IBuffer::GetSurface(int surface, int ignored, int offset, int rowGap) {
  if (g_services) {
    g_services->GetSurface(*this, surface, offset, rowGap);
  } else {
    NoteNoSurfaces("GetSurface");
  }
}

void IBuffer::SetSurface(int surface, int offset, int ignored) {
  if (g_services) {
    g_services->SetSurface(*this, surface, offset);
  } else {
    NoteNoSurfaces("SetSurface");
  }
}
