#include "Files/Function/Function_Http.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Networking/Http.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

namespace {

// The room a download's resolved destination may take.
constexpr size_t kDownloadPathBytes = 1024;

const char* const kNoText = nullptr;

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The text of an argument that is a string, else null.
const char* TextArg(int argc, const ScriptValue* args, int position) {
  if (position >= argc || args[position].Kind() != VALUE_STRING) return nullptr;
  return ScriptValue_GetStringText(&args[position]);
}

bool IsNumber(const ScriptValue& value) {
  const uint32_t kind = value.Kind();
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// The url argument, or null when it is missing or names no HTTP or HTTPS address (refused
// without a message).
const char* UrlArg(int argc, const ScriptValue* args) {
  const char* const url = TextArg(argc, args, 0);
  return Http_IsUrl(url) ? url : nullptr;
}

// The id the client gave, or -1 when it made no request.
void AnswerId(ScriptValue& result, int32_t id) { SetReal(result, id >= 0 ? double(id) : -1.0); }

// ---- Results ----

const char* UrlOf(const HTTP_REQ_CONTEXT* request) { return request->m_url ? request->m_url : ""; }

// The map's "result" becomes the text, which it takes as its own (the result stays "" when no
// record can be had for it).
void PutResultText(int32_t map, char* text, int32_t length) {
  SharedString* const record = SharedString_Adopt(text, length);
  if (!record) {
    MemoryManager::Release(text);
    return;
  }
  ScriptValue key = {};
  ScriptValue value = {};
  ScriptValue_InitString(&key, "result");
  ScriptValue_SetSharedString(&value, record);
  SharedString_Release(record);  // the value's reference is the one left
  DsMap_Get(map)->Replace(key, value);
  ScriptValue_FreeToUndefined(&key);
  ScriptValue_FreeToUndefined(&value);
}

// The body as text ("status" 0 when any byte of a whole body came, else -1). The body's block
// becomes the string's text: a body of many megabytes is handed over, not copied, on the main
// thread.
int32_t TextResult(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  const int32_t received = Http_BodyBytes(request);
  int32_t length = 0;
  char* const text = Http_TakeBodyText(request, &length);
  *outMap = DsMap_CreateWithPairs(6, "id", double(request->m_id), kNoText, "url", 0.0, UrlOf(request), "result", 0.0,
                                  "", "http_status", double(request->m_httpStatus), kNoText, "response_headers",
                                  double(request->m_headerMap), kNoText, "status", received > 0 ? 0.0 : -1.0, kNoText);
  if (text) PutResultText(*outMap, text, length);
  return ASYNC_EVENT_HTTP;
}

// The body written whole to the destination resolved when the call was made ("status" 0 when
// the file was written, else -1). The request's thread has written it beside the destination, and
// only the rename is left; should that write have failed (a folder removed meanwhile), the body is
// written here. A failed exchange writes nothing: a half file is no download. The path stays with
// the request until its clean-up.
int32_t FileResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* const path = static_cast<const std::string*>(userData);
  const bool written = path && !Http_Failed(request) &&
                       (Http_PutFileInPlace(request, path->c_str()) ||
                        LoadSave_WriteSaveFile(path->c_str(), request->m_data, Http_BodyBytes(request)));
  *outMap = DsMap_CreateWithPairs(6, "id", double(request->m_id), kNoText, "url", 0.0, UrlOf(request), "result", 0.0,
                                  path ? path->c_str() : "", "http_status", double(request->m_httpStatus), kNoText,
                                  "response_headers", double(request->m_headerMap), kNoText, "status",
                                  written ? 0.0 : -1.0, kNoText);
  return ASYNC_EVENT_HTTP;
}

void FreePath(HTTP_REQ_CONTEXT* request) {
  delete static_cast<std::string*>(request->m_userData);
  request->m_userData = nullptr;
}

// The buffer that receives an answer, held by index and serial: a script may delete it while
// the request runs, and its index may go to another buffer, which must never be written.
struct ReceivingBuffer {
  int32_t index;
  uint64_t serial;  // 0: the index named no buffer when the call was made
};

IBuffer* StillThere(const ReceivingBuffer& held) {
  if (held.serial == 0 || Buffer_GetSerial(held.index) != held.serial) return nullptr;
  return Buffer_Get(held.index);
}

// The body copied into the buffer at its position, growing it, and the position moved past it;
// "result" is the new position (0 when the buffer is gone).
int32_t BufferResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* const held = static_cast<const ReceivingBuffer*>(userData);
  const int32_t received = Http_BodyBytes(request);
  int32_t position = 0;
  if (IBuffer* const buffer = held ? StillThere(*held) : nullptr) {
    position = buffer->GetPosition();
    if (received > 0 &&
        Buffer_CopyFromMemory(buffer, request->m_data, received, 0, received, position, true, false, false) >= 0) {
      // The copy's own answer wraps to 0 when the bytes end exactly at the buffer's end.
      position = buffer->Seek(0, position + received);
    }
  }
  *outMap = DsMap_CreateWithPairs(8, "id", double(request->m_id), kNoText, "url", 0.0, UrlOf(request), "result",
                                  double(position), kNoText, "http_status", double(request->m_httpStatus), kNoText,
                                  "response_headers", double(request->m_headerMap), kNoText, "contentLength",
                                  double(received), kNoText, "sizeDownloaded", double(received), kNoText, "status",
                                  received > 0 ? 0.0 : -1.0, kNoText);
  return ASYNC_EVENT_HTTP;
}

void FreeReceivingBuffer(HTTP_REQ_CONTEXT* request) {
  delete static_cast<ReceivingBuffer*>(request->m_userData);
  request->m_userData = nullptr;
}

// ---- The general request's header text ----

// "key: value" CR LF for every entry of the map whose key and value are both strings, in the
// map's own order; other entries are skipped, and an index that names no map gives "". A
// "Content-Length" entry's value (a negative one counts as none) goes into *contentLength,
// which stays -1 without one.
std::string HeaderText(const ScriptValue* mapArg, int64_t* contentLength) {
  *contentLength = -1;
  std::string text;
  if (!mapArg || !IsNumber(*mapArg)) return text;
  const double index = ScriptValue_GetReal(mapArg);
  if (!(index >= 0.0 && index <= double(INT32_MAX))) return text;
  const CDS_Map* const map = DsMap_Get(static_cast<int32_t>(index));
  if (!map) return text;
  for (const DsMapPair* pair = map->FindFirst(); pair; pair = map->FindNext(pair->key)) {
    if (pair->key.Kind() != VALUE_STRING || pair->value.Kind() != VALUE_STRING) continue;
    const char* const key = ScriptValue_GetStringText(&pair->key);
    const char* const value = ScriptValue_GetStringText(&pair->value);
    if (!key || !value) continue;
    text.append(key).append(": ").append(value).append("\r\n");
    if (std::strcmp(key, "Content-Length") == 0) {
      errno = 0;
      const long long length = std::strtoll(value, nullptr, 10);
      *contentLength = length < 0 ? -1 : (errno == ERANGE ? INT64_MAX : length);
    }
  }
  return text;
}

}  // namespace

void F_HttpGet(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  const char* const url = UrlArg(argc, args);
  if (!url) return;
  AnswerId(result, Http_Get(url, TextResult, nullptr, nullptr));
}

void F_HttpPostString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  const char* const url = UrlArg(argc, args);
  if (!url) return;
  // A body that is not a string sends none. The client copies the text.
  AnswerId(result, Http_Post(url, TextArg(argc, args, 1), TextResult, nullptr, nullptr));
}

void F_HttpGetFile(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  const char* const url = UrlArg(argc, args);
  if (!url) return;
  // A name the save area refuses (it logs why) leaves the download nowhere to go: no request.
  const char* const name = TextArg(argc, args, 1);
  char path[kDownloadPathBytes];
  if (!name || !LoadSave_ResolveSavePath(path, sizeof path, name)) return;
  // The folders are there before the request starts, as a script may look for them at once.
  Directory_CreateForFile(path);
  auto* const kept = new std::string(path);
  const int32_t id = Http_GetFile(url, path, FileResult, FreePath, kept);
  if (id < 0) delete kept;  // no record took it
  AnswerId(result, id);
}

void F_HttpRequest(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1.0);
  const char* const url = UrlArg(argc, args);
  if (!url) return;
  const char* const method = TextArg(argc, args, 1);
  int64_t contentLength = -1;
  const std::string headers = HeaderText(argc > 2 ? &args[2] : nullptr, &contentLength);

  const ScriptValue* const bodyArg = argc > 3 ? &args[3] : nullptr;
  if (!bodyArg || !IsNumber(*bodyArg)) {
    // A text body goes whole (the client measures it); any other kind sends none.
    AnswerId(result,
             Http_Request(url, method, headers.c_str(), TextArg(argc, args, 3), TextResult, nullptr, nullptr, -1));
    return;
  }

  const double index = ScriptValue_GetReal(bodyArg);
  const int32_t bufferIndex = index >= 0.0 && index <= double(INT32_MAX) ? static_cast<int32_t>(index) : -1;
  IBuffer* const buffer = bufferIndex >= 0 ? Buffer_Get(bufferIndex) : nullptr;
  if (buffer && buffer->GetPosition() != 0) {
    // A buffer with a position is sent, never measured as text: its bytes up to the position,
    // or as many as the map's "Content-Length" says, within the buffer either way.
    int64_t length = contentLength >= 0 ? contentLength : buffer->GetPosition();
    if (length > buffer->GetSize()) length = buffer->GetSize();
    if (!buffer->GetData()) length = 0;
    AnswerId(result, Http_Request(url, method, headers.c_str(), buffer->GetData(), TextResult, nullptr, nullptr,
                                  static_cast<int32_t>(length)));
    return;
  }

  // No body: the answer goes into the buffer (a missing one still gives its event).
  auto* const held = new ReceivingBuffer{bufferIndex, bufferIndex >= 0 ? Buffer_GetSerial(bufferIndex) : 0};
  const int32_t id = Http_Request(url, method, headers.c_str(), nullptr, BufferResult, FreeReceivingBuffer, held, 0);
  if (id < 0) delete held;  // no record took it
  AnswerId(result, id);
}
