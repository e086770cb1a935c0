/*
 * Keeps script buffers in a growing table and exposes them to scripts as built-in functions. A
 * typical built-in turns an index argument into an IBuffer through LookUp, which reports a bad
 * index, and passes the remaining arguments to a method of that buffer. New buffers reach the
 * table through Store, which takes the index found by Buffer_AllocIndex and stamps the entry with
 * a fresh serial. The vertex built-ins first check their source through VertexSource and then copy
 * its bytes into a new or existing buffer. InitBufferFunctions registers the built-ins from one
 * table of names, bodies and argument counts.
 */
#include "Files/Buffer/Buffer_Manager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Buffer/Buffer_AsyncSaveLoad.h"
#include "Files/Buffer/Buffer_Fast.h"
#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Function.h"
#include "Files/Code/FunctionPadding.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Graphics_API/VertexBufferContents.h"
#include "Files/Runner/Error.h"

// ---------------------------------------------------------------------------------------------
// The table

namespace {

// A null pointer marks a free entry. The entry owns its buffer through a raw pointer, so clearing
// or overwriting it without Buffer_Delete would leak the buffer.
struct BufferSlot {
  IBuffer* buffer = nullptr;
  uint64_t serial = 0;
};

// The first growth makes 32 entries; each later one doubles the table.
constexpr int32_t kFirstTableCapacity = 32;

std::vector<BufferSlot> g_slots;
// Counting starts at 1 because serial 0 means that the index holds no buffer.
uint64_t g_nextSerial = 1;

// The negative test matters because -1, the result of a failed creation, can come back as an
// index.
bool InTable(int32_t index) { return index >= 0 && index < static_cast<int32_t>(g_slots.size()); }

// Overwrites the entry without deleting what it held, so the index must come from
// Buffer_AllocIndex with nothing stored in between. A buffer placed in a reused index gets a new
// serial, which is how the two are told apart.
int32_t Store(int32_t index, IBuffer* buffer) {
  g_slots[static_cast<size_t>(index)] = {buffer, g_nextSerial++};
  return index;
}

}  // namespace

IBuffer* Buffer_Get(int32_t index) { return InTable(index) ? g_slots[static_cast<size_t>(index)].buffer : nullptr; }

uint64_t Buffer_GetSerial(int32_t index) {
  return InTable(index) && g_slots[static_cast<size_t>(index)].buffer ? g_slots[static_cast<size_t>(index)].serial : 0;
}

// The scan starts at 0, so low indices are reused first: with 0, 1 and 2 taken and 1 then deleted,
// the next buffer gets 1. Two calls without a Store between them return the same index.
int32_t Buffer_AllocIndex() {
  const int32_t capacity = static_cast<int32_t>(g_slots.size());
  for (int32_t i = 0; i < capacity; ++i) {
    if (!g_slots[static_cast<size_t>(i)].buffer) return i;
  }
  // With all 32 entries taken the table grows to 64 and index 32 is returned. Growing can move the
  // entries, so a reference to a BufferSlot must not be held across this call.
  g_slots.resize(capacity == 0 ? kFirstTableCapacity : static_cast<size_t>(capacity) * 2);
  return capacity;
}

int32_t Buffer_TableCapacity() { return static_cast<int32_t>(g_slots.size()); }

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
  const int32_t index = Buffer_AllocIndex();
  switch (kind) {
    case BUFFER_FAST:
      return Store(index, new Buffer_Fast(size, alignment));
    case BUFFER_FIXED:
    case BUFFER_GROW:
    case BUFFER_WRAP:
    case BUFFER_VBUFFER:
      return Store(index, new Buffer_Standard(size, static_cast<BufferType>(kind), alignment));
    default:
      VM_RuntimeError(
          "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
      return -1;
  }
}

// A null buffer is refused before an index is sought, so it can neither grow the table nor use up
// a serial.
int32_t Buffer_Adopt(IBuffer* buffer) {
  if (!buffer) return -1;
  return Store(Buffer_AllocIndex(), buffer);
}

void Buffer_Delete(int32_t index) {
  if (!InTable(index)) return;
  BufferSlot& slot = g_slots[static_cast<size_t>(index)];
  // The local pointer takes the buffer over and destroys it when the function returns, after the
  // entry has been cleared, so a lookup made during destruction finds the index free. For an entry
  // already free it holds null and does nothing.
  std::unique_ptr<IBuffer> buffer(slot.buffer);
  slot = {};
}

// The serial counter is not reset, so a serial kept from before this call cannot match a buffer
// created afterwards.
void Buffer_DeleteAll() {
  for (int32_t i = 0; i < static_cast<int32_t>(g_slots.size()); ++i) Buffer_Delete(i);
}

int32_t Buffer_Write(int32_t index, int32_t type, const ScriptValue* value) {
  IBuffer* const buffer = Buffer_Get(index);
  if (!buffer) {
    Error_Report("Illegal Buffer Index", false);
    return -1;
  }
  return buffer->Write(type, value);
}

// ---------------------------------------------------------------------------------------------
// Built-ins

namespace {

// Gives the built-ins one signature, so that their bodies can be used as template arguments of
// Function_Padded in the registration table.
#define BUFFER_BODY(name) void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// Releases the old content before overwriting it, so a built-in can set a default first and call
// this again with the final value.
void SetReal(ScriptValue& result, double real) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = real;
}

// The truth value travels in the real field as 1.0 or 0.0, under the bool kind.
void SetBool(ScriptValue& result, bool truth) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_BOOL;
  result.real = truth ? 1.0 : 0.0;
}

// The buffer of argument `position`, or null after the report (the standard text unless given).
IBuffer* LookUp(const ScriptValue* args, int position, const char* message = "Illegal Buffer Index") {
  IBuffer* const buffer = Buffer_Get(Arg_GetInt32(args, position));
  if (!buffer) Error_Report(message, false);
  return buffer;
}

// A new empty grow buffer filled by `fill`; stored in the table when fill succeeds, else deleted
// with "Cannot load buffer file". The index, or -1.
template <typename Fill>
int32_t NewFilledBuffer(Fill fill) {
  // The smart pointer owns the buffer until fill has succeeded, so a failed fill deletes it and
  // takes no index. After release the table is the owner.
  auto buffer = std::make_unique<Buffer_Standard>();
  if (!fill(buffer.get())) {
    Error_Report("Cannot load buffer file", false);
    return -1;
  }
  return Buffer_Adopt(buffer.release());
}

BUFFER_BODY(F_BufferCreate) {
  const int32_t size = Arg_GetInt32(args, 0);
  const int32_t kind = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  // Set ahead of the checks so that each early return below leaves -1 as the result.
  SetReal(result, -1);
  if (size < 1) {
    Error_Report("buffer_create: Illegal size", false);
    return;
  }
  if (alignment < 1 || alignment > kBufferMaxAlignment) {
    Error_Report("buffer_create: Illegal alignment size", false);
    return;
  }
  SetReal(result, Buffer_Create(size, kind, alignment));
}

// A missing buffer is passed over without a report, unlike in the built-ins that use LookUp. The
// use count has to be tested here because Buffer_Delete ignores it.
BUFFER_BODY(F_BufferDelete) {
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* const buffer = Buffer_Get(index);
  if (!buffer) return;
  if (buffer->GetUseCount() > 0) {
    Error_Report("Cannot delete buffer, it's in use", false);
    return;
  }
  Buffer_Delete(index);
}

BUFFER_BODY(F_BufferWrite) {
  SetReal(result, -1);
  // The value is handed over unconverted, since its conversion depends on the type, which the
  // buffer handles.
  if (IBuffer* const buffer = LookUp(args, 0)) SetReal(result, buffer->Write(Arg_GetInt32(args, 1), &args[2]));
}

BUFFER_BODY(F_BufferRead) {
  IBuffer* const buffer = LookUp(args, 0);
  if (!buffer) return;
  // Status and value are tested together: a stored -3 that was read successfully has status 0 and
  // is kept. Other failures keep the result that Read left; the real 0 that Buffer_Fast gives with
  // -2 at its end, for example, raises no report.
  if (buffer->Read(Arg_GetInt32(args, 1), &result) != 0 && result.Kind() == VALUE_REAL && result.real == -3) {
    Error_Report("Attempting to read from outside the buffer, returning 0", false);
    SetReal(result, 0);
  }
}

BUFFER_BODY(F_BufferPoke) {
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->Poke(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &args[3]);
}

BUFFER_BODY(F_BufferPeek) {
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->Peek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), &result);
}

BUFFER_BODY(F_BufferSeek) {
  SetReal(result, -1);
  if (IBuffer* const buffer = LookUp(args, 0))
    SetReal(result, buffer->Seek(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

BUFFER_BODY(F_BufferSave) {
  SetReal(result, 0);
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->Save(Arg_GetString(args, 1), 0, -1);
}

BUFFER_BODY(F_BufferSaveExt) {
  if (IBuffer* const buffer = LookUp(args, 0)) {
    buffer->Save(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
  }
}

BUFFER_BODY(F_BufferLoad) {
  const char* const fileName = Arg_GetString(args, 0);
  // The lambda can capture the file name by reference because NewFilledBuffer runs it before
  // returning.
  SetReal(result, NewFilledBuffer([&](IBuffer* buffer) { return buffer->Load(fileName, 0, -1, 0); }));
}

BUFFER_BODY(F_BufferLoadExt) {
  // Uses the same 0 and -1 as buffer_load, leaving the script to choose just the last argument;
  // buffer_load_partial takes all three from the script.
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->Load(Arg_GetString(args, 1), 0, -1, Arg_GetInt32(args, 2));
}

BUFFER_BODY(F_BufferLoadPartial) {
  if (IBuffer* const buffer = LookUp(args, 0)) {
    buffer->Load(Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  }
}

BUFFER_BODY(F_BufferCopy) {
  SetReal(result, 0);
  const int32_t sourceIndex = Arg_GetInt32(args, 0);
  const int32_t destinationIndex = Arg_GetInt32(args, 3);
  IBuffer* const source = Buffer_Get(sourceIndex);
  IBuffer* const destination = Buffer_Get(destinationIndex);
  // One message serves for either buffer. Existence is tested before equality, so the same bad
  // index given twice is reported as illegal, not as a copy onto itself.
  if (!source || !destination) {
    Error_Report("Illegal Source Buffer Index", false);
    return;
  }
  if (sourceIndex == destinationIndex) {
    Error_Report("Source and Destination buffers can't be the same", false);
    return;
  }
  source->Copy(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), destination, Arg_GetInt32(args, 4));
}

// Asks Buffer_Get directly because LookUp would report an error for a missing buffer, which is an
// ordinary answer here.
BUFFER_BODY(F_BufferExists) { SetBool(result, Buffer_Get(Arg_GetInt32(args, 0)) != nullptr); }

BUFFER_BODY(F_BufferFill) {
  if (IBuffer* const buffer = LookUp(args, 0)) {
    // The argument order changes on the way: the script's last argument goes second, ahead of the
    // type and the value.
    buffer->Fill(Arg_GetInt32(args, 1), Arg_GetInt32(args, 4), Arg_GetInt32(args, 2), &args[3], -1, true);
  }
}

BUFFER_BODY(F_BufferGetSize) {
  SetReal(result, -1);
  if (IBuffer* const buffer = LookUp(args, 0)) SetReal(result, buffer->GetSize());
}

BUFFER_BODY(F_BufferTell) {
  SetReal(result, -1);
  if (IBuffer* const buffer = LookUp(args, 0)) SetReal(result, buffer->GetPosition());
}

BUFFER_BODY(F_BufferResize) {
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->Resize(Arg_GetInt32(args, 1));
}

// The digest is written straight into the result by the buffer. When the lookup fails, the result
// stays as the caller passed it.
BUFFER_BODY(F_BufferMD5) {
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->MD5(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUFFER_BODY(F_BufferSHA1) {
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->SHA1(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

BUFFER_BODY(F_BufferBase64Encode) {
  if (IBuffer* const buffer = LookUp(args, 0)) {
    buffer->Base64Encode(&result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
  }
}

BUFFER_BODY(F_BufferBase64Decode) {
  const char* const text = Arg_GetString(args, 0);
  // Shares NewFilledBuffer with buffer_load, so text that fails to decode is also reported as
  // "Cannot load buffer file".
  SetReal(result, NewFilledBuffer([&](IBuffer* buffer) { return buffer->Base64Decode(text, 0, -1); }));
}

BUFFER_BODY(F_BufferBase64DecodeExt) {
  if (IBuffer* const buffer = LookUp(args, 0)) buffer->Base64Decode(Arg_GetString(args, 1), Arg_GetInt32(args, 2), -1);
}

BUFFER_BODY(F_BufferSizeof) { SetReal(result, Buffer_SizeOfType(Arg_GetInt32(args, 0))); }

// The script gets the bare address of the data, and the use count is not raised. The address is
// therefore good only while the buffer keeps that block.
BUFFER_BODY(F_BufferGetAddress) {
  if (IBuffer* const buffer = LookUp(args, 0, "buffer_get_address: Illegal Buffer Index")) {
    ScriptValue_FreeToUndefined(&result);
    result.kind = VALUE_PTR;
    result.ptr = buffer->GetData();
  }
}

BUFFER_BODY(F_BufferGetSurface) {
  if (IBuffer* const buffer = LookUp(args, 0, "Error in buffer_get_surface(): Illegal Buffer Index")) {
    buffer->GetSurface(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  }
}

BUFFER_BODY(F_BufferSetSurface) {
  if (IBuffer* const buffer = LookUp(args, 0, "Error in buffer_set_surface(): Illegal Buffer Index")) {
    buffer->SetSurface(Arg_GetInt32(args, 1), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  }
}

// ---- Vertex buffers ----

// The vertex buffer behind a built-in's first argument with the checks every vertex built-in
// shares, reporting "<prefix>: <message>"; false after a report.
struct VertexMessages {
  const char* missing;
  const char* frozen;
  const char* empty;
};

// The first failing test picks the message, so a vertex buffer both frozen and empty is reported
// as frozen. On true, the count and vertex size are positive and the data is not null, which the
// callers rely on for their range checks and copies.
bool VertexSource(int32_t index, const char* prefix, const VertexMessages& messages, VertexBufferContents* out) {
  std::string text;
  if (!VertexBuffer_GetContents(index, out)) {
    text = messages.missing;
  } else if (out->frozen) {
    text = messages.frozen;
  } else if (out->vertexCount <= 0 || out->vertexSize <= 0 || !out->data) {
    text = messages.empty;
  } else {
    return true;
  }
  Error_Report((std::string(prefix) + ": " + text).c_str(), false);
  return false;
}

constexpr VertexMessages kCreateMessages = {"Specified vertex buffer doesn't exist.",
                                            "Can't create buffer from frozen vertex buffer.",
                                            "Can't create buffer from empty vertex buffer."};

// A new buffer of `count` vertices from `first` on, or -1 after a report.
int32_t BufferFromVertices(const VertexBufferContents& vertices, int32_t kind, int32_t alignment, int32_t first,
                           int32_t count) {
  // Multiplied in 64 bits because the product can exceed 32: 100,000,000 vertices of 36 bytes make
  // 3,600,000,000. The size is compared with the limit before it is narrowed.
  const int64_t bytes = int64_t(count) * vertices.vertexSize;
  // Stays -1 for an oversized request, so Buffer_Get yields null and the shared failure branch
  // below handles it, as it does an unknown kind.
  int32_t index = -1;
  if (bytes <= kBufferMaxSize) index = Buffer_Create(static_cast<int32_t>(bytes), kind, alignment);
  IBuffer* const buffer = Buffer_Get(index);
  // A buffer smaller than requested must be rejected here, since the memcpy below makes no bound
  // check of its own. Deleting it gives the index back.
  if (!buffer || buffer->GetSize() < bytes) {
    if (buffer) Buffer_Delete(index);
    Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return -1;
  }
  // The start is a vertex number turned into bytes: vertex 10 at 36 bytes each begins at byte 360.
  memcpy(buffer->GetData(), vertices.data + int64_t(first) * vertices.vertexSize, static_cast<size_t>(bytes));
  // The memcpy bypasses the buffer's own write methods, so the buffer has to be told how many
  // bytes were filled.
  buffer->MarkWritten(bytes);
  return index;
}

BUFFER_BODY(F_BufferCreateFromVertexBuffer) {
  constexpr const char* kPrefix = "buffer_create_from_vertex_buffer";
  SetReal(result, -1);
  VertexBufferContents vertices;
  if (!VertexSource(Arg_GetInt32(args, 0), kPrefix, kCreateMessages, &vertices)) return;
  const int32_t kind = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  if (alignment < 1 || alignment > kBufferMaxAlignment) {
    Error_Report("buffer_create_from_vertex_buffer: Illegal alignment size", false);
    return;
  }
  SetReal(result, BufferFromVertices(vertices, kind, alignment, 0, vertices.vertexCount));
}

BUFFER_BODY(F_BufferCreateFromVertexBufferExt) {
  constexpr const char* kPrefix = "buffer_create_from_vertex_buffer_ext";
  SetReal(result, -1);
  VertexBufferContents vertices;
  if (!VertexSource(Arg_GetInt32(args, 0), kPrefix, kCreateMessages, &vertices)) return;
  const int32_t kind = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  const int32_t first = Arg_GetInt32(args, 3);
  int32_t count = Arg_GetInt32(args, 4);
  if (alignment < 1 || alignment > kBufferMaxAlignment) {
    Error_Report("buffer_create_from_vertex_buffer_ext: Illegal alignment size", false);
    return;
  }
  if (count < 1) {
    Error_Report("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.", false);
    return;
  }
  if (first < 0 || first >= vertices.vertexCount) {
    Error_Report("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.", false);
    return;
  }
  // Too large a count is cut to what remains: with 100 vertices, first 90 and count 25 give 10.
  // The range check on first guarantees that at least one vertex is left.
  count = std::min(count, vertices.vertexCount - first);
  SetReal(result, BufferFromVertices(vertices, kind, alignment, first, count));
}

BUFFER_BODY(F_BufferCopyFromVertexBuffer) {
  constexpr const char* kPrefix = "buffer_copy_from_vertex_buffer";
  constexpr VertexMessages kMessages = {"Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                                        "Can't copy from empty vertex buffer."};
  VertexBufferContents vertices;
  if (!VertexSource(Arg_GetInt32(args, 0), kPrefix, kMessages, &vertices)) return;
  const int32_t first = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  if (count < 1) {
    Error_Report("buffer_copy_from_vertex_buffer: Specified number of verts invalid.", false);
    return;
  }
  if (first < 0 || first >= vertices.vertexCount) {
    Error_Report("buffer_copy_from_vertex_buffer: Specified start vertex out of range.", false);
    return;
  }
  // The destination is looked up after the source and range checks, so when several arguments are
  // wrong the source problem is the one reported.
  IBuffer* const destination = LookUp(args, 3, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
  if (!destination) return;
  count = std::min(count, vertices.vertexCount - first);
  // Bounding the whole block also bounds the start and length below, because first and count have
  // already been limited to the vertex count. Their 32-bit products therefore cannot exceed this
  // total.
  const int64_t total = int64_t(vertices.vertexCount) * vertices.vertexSize;
  if (total > kBufferMaxSize) return;
  // Start and length are given in bytes: 4 vertices from vertex 2 on, at 24 bytes each, become 48
  // and 96. The first flag is true for a grow buffer and also for a buffer of any kind whose size
  // is 0; the second is true for the wrap kind alone.
  Buffer_CopyFromMemory(destination, vertices.data, static_cast<int>(total), first * vertices.vertexSize,
                        count * vertices.vertexSize, Arg_GetInt32(args, 4),
                        destination->GetType() == BUFFER_GROW || destination->GetSize() == 0,
                        destination->GetType() == BUFFER_WRAP, false);
}

struct Registration {
  const char* name;
  BuiltinFunctionBody body;
  int argc;
};

// The count is written once and used twice, so the padding wrapper and the registered count cannot
// disagree.
#define REGISTER(name, body, argc) \
  { name, Function_Padded<body, argc>, argc }

// Rows are registered from top to bottom, so moving one changes the registration order. The count
// must cover the highest argument its body reads: buffer_fill uses args[4] and so needs 5.
const Registration kRegistrations[] = {
    REGISTER("buffer_create", F_BufferCreate, 3),
    REGISTER("buffer_delete", F_BufferDelete, 1),
    REGISTER("buffer_write", F_BufferWrite, 3),
    REGISTER("buffer_read", F_BufferRead, 2),
    REGISTER("buffer_poke", F_BufferPoke, 4),
    REGISTER("buffer_peek", F_BufferPeek, 3),
    REGISTER("buffer_seek", F_BufferSeek, 3),
    REGISTER("buffer_save", F_BufferSave, 2),
    REGISTER("buffer_save_ext", F_BufferSaveExt, 4),
    REGISTER("buffer_load", F_BufferLoad, 1),
    REGISTER("buffer_load_ext", F_BufferLoadExt, 3),
    REGISTER("buffer_load_partial", F_BufferLoadPartial, 5),
    REGISTER("buffer_save_async", F_BufferSaveAsync, 4),
    REGISTER("buffer_load_async", F_BufferLoadAsync, 4),
    REGISTER("buffer_async_group_begin", F_BufferAsyncGroupBegin, 1),
    REGISTER("buffer_async_group_end", F_BufferAsyncGroupEnd, 0),
    REGISTER("buffer_async_group_option", F_BufferAsyncGroupOption, 2),
    REGISTER("buffer_copy", F_BufferCopy, 5),
    REGISTER("buffer_exists", F_BufferExists, 1),
    REGISTER("buffer_fill", F_BufferFill, 5),
    REGISTER("buffer_get_size", F_BufferGetSize, 1),
    REGISTER("buffer_tell", F_BufferTell, 1),
    REGISTER("buffer_resize", F_BufferResize, 2),
    REGISTER("buffer_md5", F_BufferMD5, 3),
    REGISTER("buffer_sha1", F_BufferSHA1, 3),
    REGISTER("buffer_base64_encode", F_BufferBase64Encode, 3),
    REGISTER("buffer_base64_decode", F_BufferBase64Decode, 1),
    REGISTER("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3),
    REGISTER("buffer_sizeof", F_BufferSizeof, 1),
    REGISTER("buffer_get_address", F_BufferGetAddress, 1),
    REGISTER("buffer_get_surface", F_BufferGetSurface, 5),
    REGISTER("buffer_set_surface", F_BufferSetSurface, 5),
    REGISTER("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3),
    REGISTER("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5),
    REGISTER("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5),
};
// Adding or removing a row without changing kBufferBuiltinCount in the header stops the build.
static_assert(sizeof(kRegistrations) / sizeof(kRegistrations[0]) == kBufferBuiltinCount);

}  // namespace

// Touches no buffer: the buffer table stays at capacity 0 until the first index is asked for.
void InitBufferFunctions() {
  for (const Registration& registration : kRegistrations) {
    Code_Function_Add(registration.name, registration.body, registration.argc);
  }
}
