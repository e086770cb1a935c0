#include "Files/Function/Function_Secure_Map.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptValue.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/IO/Win32/Platform_MachineId.h"
#include "Files/Support/Digest.h"
#include "Files/Support/Json.h"
#include "Platform/MemoryManager.h"

namespace {

// The two one-byte constants that scramble the inserted character of the header: which one
// applies depends on whether its position is odd or even. Secure texts load only where the
// header is computed with the same pair, so they never change.
constexpr int kHeaderMixOdd = 0x5A;
constexpr int kHeaderMixEven = 0x3C;

// The resolved path of a secure load has this room.
constexpr size_t kSecureLoadPathBytes = 1024;

// The JSON text of a map that a handle does not name.
constexpr const char* kEmptyObjectText = "{ }";

void SetReal(ScriptValue& result, double real) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = real;
}

struct MemFree {
  void operator()(void* p) const { MEM_FREE(p); }
};
using MemText = std::unique_ptr<char, MemFree>;

void AppendDigestWord(std::string* out, uint32_t word) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", word);
  out->append(text, 8);
}

// SHA-1 of the bytes of text and one zero byte after them.
SHA1Context DigestWithTerminator(const std::string& text) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<int64_t>(text.size()) + 1);
  SHA1_Result(&context);
  return context;
}

// The header followed by the base64 text of the map's JSON text and its zero byte.
std::string SecureText(int32_t handle) {
  MemText header(DsMapSecure_MachineHeader());
  char* json = VM_StrDup(kEmptyObjectText);
  Json_EncodeMap(handle, &json);
  const int64_t jsonBytes = static_cast<int64_t>(std::strlen(json)) + 1;
  std::vector<char> base64(static_cast<size_t>(Base64_EncodedSize(jsonBytes)));
  Base64_Encode(reinterpret_cast<const uint8_t*>(json), jsonBytes, base64.data());
  MEM_FREE(json);
  return std::string(header.get()) + base64.data();
}

// The map of a secure body (the text after the header): its base64 decoded and read as a JSON
// object. -1 when it is none.
int32_t DecodeBody(const char* body) {
  const int64_t capacity = static_cast<int64_t>(std::strlen(body)) * 3 / 4 + 4;
  std::vector<uint8_t> decoded(static_cast<size_t>(capacity));
  Base64_Decode(body, capacity, decoded.data(), true);
  return Json_DecodeToMap(reinterpret_cast<const char*>(decoded.data()), -1);
}

}  // namespace

char* DsMapSecure_MachineHeader() {
  char* id = nullptr;
  Platform_GetMachineId(&id);
  const std::string machine(id);
  MEM_FREE(id);
  const int length = static_cast<int>(machine.size());
  // The position of the inserted text comes from the machine's own characters. An identifier
  // with bytes of 128 or more reads negative as a signed byte: it is folded back into range.
  int position = static_cast<int8_t>(machine[static_cast<size_t>(2 % length)]) % length;
  if (position < 0) position += length;
  const int mixed =
      static_cast<int8_t>(machine[static_cast<size_t>(position)]) ^ (position & 1 ? kHeaderMixOdd : kHeaderMixEven);
  char inserted[16];
  std::snprintf(inserted, sizeof inserted, "%03d", mixed);
  const std::string salted =
      machine.substr(0, static_cast<size_t>(position)) + inserted + machine.substr(static_cast<size_t>(position));
  const SHA1Context first = DigestWithTerminator(salted);
  const SHA1Context second = DigestWithTerminator(inserted);
  std::string header;
  for (int word = 0; word < 5; ++word) {
    AppendDigestWord(&header, first.state[word]);
    AppendDigestWord(&header, second.state[word]);
  }
  return VM_StrDup(header.c_str());
}

bool DsMapSecure_CheckHeader(const char* text) {
  if (!text) return false;
  MemText header(DsMapSecure_MachineHeader());
  return std::strncmp(text, header.get(), kSecureHeaderLength) == 0;
}

void F_DsMapSecureSave(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (argc < 2) return;
  const int32_t handle = Arg_GetInt32(args, 0);
  const char* const name = Arg_GetString(args, 1);
  if (!name) return;
  const std::string text = SecureText(handle);
  LoadSave_WriteSaveFileReporting("DS", name, text.data(), static_cast<int64_t>(text.size()));
}

void F_DsMapSecureSaveBuffer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc < 2) return;
  const int32_t handle = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  ScriptValue text;
  text.flags = 0;
  text.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&text, SecureText(handle).c_str());
  SetReal(result, Buffer_Write(buffer, BUFFER_TEXT, &text));
  ScriptValue_FreeToUndefined(&text);
}

void F_DsMapSecureLoad(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc < 1) return;
  const char* const name = Arg_GetString(args, 0);
  char path[kSecureLoadPathBytes];
  if (!name || !LoadSave_ResolveSavePath(path, sizeof path, name)) return;
  LoadSaveFile* const file = LoadSave_fopen(path, "rb");
  if (!file) return;
  LoadSave_fseek(file, 0, 2);
  const int64_t size = LoadSave_ftell(file);
  LoadSave_fseek(file, 0, 0);
  char header[kSecureHeaderLength + 1] = {};
  LoadSave_fread(header, 1, kSecureHeaderLength, file);
  if (size > kSecureHeaderLength && DsMapSecure_CheckHeader(header)) {
    std::vector<char> body(static_cast<size_t>(size - kSecureHeaderLength) + 1, '\0');
    LoadSave_fread(body.data(), 1, size - kSecureHeaderLength, file);
    SetReal(result, DecodeBody(body.data()));
  }
  LoadSave_fdiscard(file);
}

void F_DsMapSecureLoadBuffer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc < 1) return;
  IBuffer* const buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) return;
  char header[kSecureHeaderLength + 1] = {};
  buffer->ReadBytes(header, 1, kSecureHeaderLength);
  if (!DsMapSecure_CheckHeader(header)) return;
  // The rest of the buffer when the text starts at offset 0; a wrap buffer reads on round its
  // start, and the zero byte inside the decoded text ends what is read of it.
  const int64_t request = static_cast<int64_t>(buffer->GetSize()) - (kSecureHeaderLength - 1);
  if (request <= 0) return;
  std::vector<char> body(static_cast<size_t>(request) + 1, '\0');
  buffer->ReadBytes(body.data(), 1, request);
  SetReal(result, DecodeBody(body.data()));
}
