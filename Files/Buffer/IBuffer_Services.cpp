// The buffer operations that lean on subsystems not built yet: the save area and program
// folder (files), the base64 and digest codecs, and surfaces. Each says so once on stderr and
// reports failure (false, or the result left undefined) until its subsystem lands.
#include <cstdio>
#include <cstring>

#include "Files/Buffer/IBuffer.h"

namespace {
enum BufferService { SERVICE_FILES, SERVICE_CODECS, SERVICE_SURFACES, SERVICE_COUNT };
const char* const kServiceNames[SERVICE_COUNT] = {"save area files", "base64 and digests", "surfaces"};
static_assert(sizeof(kServiceNames) / sizeof(kServiceNames[0]) == SERVICE_COUNT);
bool g_noted[SERVICE_COUNT] = {};

void NoteNotBuilt(BufferService service, const char* operation) {
  if (g_noted[service]) return;
  g_noted[service] = true;
  fprintf(stderr, "BUFFER: [%s] %s not built yet\n", operation, kServiceNames[service]);
}

void ClearResult(ScriptValue* result) {
  if (result) ScriptValue_FreeToUndefined(result);
}
}  // namespace

bool IBuffer::Save(const char* fileName, int offset, int size) {
  NoteNotBuilt(SERVICE_FILES, "Save");
  return false;
}

bool IBuffer::Load(const char* fileName, int sourceOffset, int size, int destinationOffset) {
  if (!fileName || strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0) return false;
  NoteNotBuilt(SERVICE_FILES, "Load");
  return false;
}

void IBuffer::Base64Encode(ScriptValue* result, int offset, int size) {
  NoteNotBuilt(SERVICE_CODECS, "Base64Encode");
  ClearResult(result);
}

bool IBuffer::Base64Decode(const char* text, int destinationOffset, int size) {
  if (!text) return false;
  NoteNotBuilt(SERVICE_CODECS, "Base64Decode");
  return false;
}

void IBuffer::MD5(ScriptValue* result, int offset, int size) {
  NoteNotBuilt(SERVICE_CODECS, "MD5");
  ClearResult(result);
}

void IBuffer::SHA1(ScriptValue* result, int offset, int size) {
  NoteNotBuilt(SERVICE_CODECS, "SHA1");
  ClearResult(result);
}

void IBuffer::GetSurface(int surface, int ignored, int offset, int rowGap) {
  NoteNotBuilt(SERVICE_SURFACES, "GetSurface");
}

void IBuffer::SetSurface(int surface, int offset, int ignored) { NoteNotBuilt(SERVICE_SURFACES, "SetSurface"); }
