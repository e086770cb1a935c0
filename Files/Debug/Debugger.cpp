/*
 * Serves a remote debugger over a TCP server, and holds the pause, step, breakpoint and watch
 * control that goes with it. TickDebugger polls the server once a frame, Debug_PauseAndWait polls
 * it in a loop while the game stands still, and a poll thread can do so while a modal dialog holds
 * the main thread. ProcessDebugPacket changes state at once for control commands and sends the
 * reading ones through HandleReadPacket to Debug_ReadCommand, which appends blocks to one reply
 * buffer. Shared state lives in g_debugModule, and the paused flag there is kept equal to
 * g_Paused. Code words must be free of break words while packets are served, so polling from a
 * frame is wrapped in restore, hold, release and apply, in that order.
 */
#include "Files/Debug/Debugger.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/IO_Input.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "Files/Room/Room.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/Thread.h"
#include "Files/VM/VM.h"
#include "Files/Variable/RoomMouse.h"
#include "Platform/MemoryManager.h"
#include "host/window/Window.h"

DebugModuleState g_debugModule;

namespace {

constexpr uint32_t kMagic = net_wire::kDebugMagic;
// Size of the captured text including its terminator; Debug_AppendOutput allocates it once and
// drops what no longer fits.
constexpr int kCaptureSize = 32768;

constexpr DebuggerModule& g_debugger = g_debugModule.debugger;

// Goes by the existence of the thread object, not by who is calling: it holds from just before the
// thread starts until Debug_StopPollThread has joined it and reset the pointer.
bool OnPollThread() { return g_debugger.pollThread != nullptr; }

void RaiseWindow() {
  // The window belongs to the main thread: a raise asked for while the poll thread serves waits
  // for the dialog to end.
  if (OnPollThread()) {
    // Debug_StopPollThread picks this flag up after the join and raises the window then.
    g_debugger.raiseWanted = true;
    return;
  }
  if (IWindowBackend* const window = HostWindow_Backend()) window->BringToFront();
}

void PutU32(IBuffer* buffer, uint32_t v) { buffer->PutNumber(v); }
void PutU64(IBuffer* buffer, uint64_t v) { buffer->PutNumber(v); }

// The request's fields after the command word. Reads past the end give 0 and mark the request
// ended, which ends the command; counts are cut to what the remaining bytes can hold.
struct Request {
  // Borrowed from the packet, so a Request must not outlive the bytes it was built on.
  const uint8_t* bytes;
  int size;
  int at = 0;
  // Once set it stays set: each later Take gives zeros, so a parser may read several fields in a
  // row and test this once at the end.
  bool ended = false;

  int Remaining() const { return size - at; }
  // All or nothing: with 3 bytes left a U32 gives 0 and sets ended, and those 3 bytes stay unread.
  // The output is always filled, so callers never see an uninitialised value.
  bool Take(void* out, int n) {
    if (ended || Remaining() < n) {
      ended = true;
      std::memset(out, 0, static_cast<size_t>(n));
      return false;
    }
    // Copied rather than cast, because fields that follow a text can start at any alignment.
    std::memcpy(out, bytes + at, static_cast<size_t>(n));
    at += n;
    return true;
  }
  uint32_t U32() {
    uint32_t v;
    Take(&v, 4);
    return v;
  }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() {
    uint64_t v;
    Take(&v, 8);
    return v;
  }
  double F64() {
    double v;
    Take(&v, 8);
    return v;
  }
  // A count of entries of entryBytes each, cut to what is left.
  int32_t Count(int32_t count, int entryBytes) {
    // Zero and negative counts pass through unchanged, so callers either clamp them or rely on a
    // loop that does not run.
    if (count <= 0) return count;
    // entryBytes is the smallest size an entry can have. With 100 bytes left and 12 bytes an
    // entry, an announced count of 1,000,000 becomes 8, which keeps loops and reply size bound to
    // the packet.
    const int fit = Remaining() / entryBytes;
    return count < fit ? count : fit;
  }
  // A text of the announced length (zero included); empty when it does not fit.
  std::string Text() {
    const uint32_t n = U32();
    // The comparison is unsigned, so a length above INT32_MAX fails here instead of turning
    // negative.
    if (ended || n > static_cast<uint32_t>(Remaining())) {
      ended = true;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(bytes + at), n);
    // The position moves by the announced length, before the text is cut at its first zero, so the
    // next field is found even when zeros lie inside the text.
    at += static_cast<int>(n);
    if (const size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
  }
};

// Asks the C library's allocator for the bytes in allocated blocks and takes off the debugger's
// own buffers, so that being debugged does not inflate the figure. The result is kept within 0 and
// INT32_MAX because it travels as one 32-bit word.
int32_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  int64_t bytes = static_cast<int64_t>(info.uordblks);
  bytes -= 64 * 1024;                      // the server's receive buffer
  bytes -= net_wire::kDebuggerBufferSize;  // the reply buffer
  if (g_debugger.capture) bytes -= kCaptureSize;
  if (bytes < 0) bytes = 0;
  if (bytes > INT32_MAX) bytes = INT32_MAX;
  return static_cast<int32_t>(bytes);
}

void WriteMemory(IBuffer* reply) {
  PutU32(reply, static_cast<uint32_t>(HeapBytesInUse()));
  // The second field is a constant zero; it still has to be written, since the fields after it are
  // found by position.
  PutU64(reply, 0);
}

// ---- Readers ----

void ReadStatus(IBuffer* reply, Request& req) {
  // Both fields are read before anything is written, and a request without them acts as echo 0 and
  // flags 0: profiler off, pacing on.
  const uint32_t echo = req.U32();
  const int32_t flags = req.S32();
  PutU32(reply, g_debugger.paused ? 1 : 0);
  PutU32(reply, echo);
  // INT32_MIN tells the debugger that no frame was counted since the last status, which an average
  // of 0 could not.
  int32_t fps = INT32_MIN;
  if (g_debugger.fpsCount > 0) fps = static_cast<int32_t>(g_debugger.fpsSum / static_cast<float>(g_debugger.fpsCount));
  PutU32(reply, static_cast<uint32_t>(fps));
  // Sum and count restart with each status, so the figure is the average over the frames between
  // two requests.
  g_debugger.fpsSum = 0;
  g_debugger.fpsCount = 0;
  WriteMemory(reply);
  // This also empties the captured output, so each piece of text goes out once.
  Debug_WriteOutput(reply);
  // Bit 0 switches the profiler on and bit 1 switches frame pacing off. Debug_SetConnected undoes
  // both when the debugger leaves.
  Profiler::SetEnabled((flags & 1) != 0);
  g_debugger.pacing = (flags & 2) == 0;
  MainLoop_SetWaitingEnabled(g_debugger.pacing);
  Profiler::WriteToBuffer(reply);
}

// Answers each id with the id itself, then 1 and the instance block, or a lone 0 when no instance
// has it. The echoed id lets the receiver match answers to questions.
void ReadInstances(IBuffer* reply, Request& req) {
  const int32_t count = req.Count(req.S32(), 4);
  const int32_t n = count < 0 ? 0 : count;
  PutU32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = req.S32();
    PutU32(reply, static_cast<uint32_t>(id));
    // Negative ids are answered as missing without a lookup.
    CInstance* const instance = id >= 0 ? Instance_FindById(id) : nullptr;
    if (instance == nullptr) {
      PutU32(reply, 0);
      continue;
    }
    PutU32(reply, 1);
    Debug_WriteInstance(reply, instance);
  }
}

void ReadInterpreterState(IBuffer* reply, Request& req) {
  const int32_t flags = req.S32();
  // The paused word comes first because it decides the layout of the rest: the memory figures and
  // interpreter state when paused, the shorter state block when running.
  PutU32(reply, g_debugger.paused ? 1 : 0);
  if (g_debugger.paused) {
    WriteMemory(reply);
    Debug_WriteVMState(reply, static_cast<uint32_t>(flags));
  } else {
    Debug_WriteState(reply, static_cast<uint32_t>(flags));
  }
}

// Each 12-byte entry is a kind, a handle and a start. The three words are echoed before the
// container's block, and an unknown kind gets the echo alone.
void ReadDSContents(IBuffer* reply, Request& req) {
  const int32_t count = req.Count(req.S32(), 12);
  const int32_t n = count < 0 ? 0 : count;
  PutU32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t kind = req.U32();
    const int32_t index = req.S32();
    const int32_t start = req.S32();
    PutU32(reply, kind);
    PutU32(reply, static_cast<uint32_t>(index));
    // Only the echo is clamped. The writers receive the raw start, because a negative one has a
    // meaning for them: for a grid it asks for all columns if the grid is small enough.
    PutU32(reply, static_cast<uint32_t>(start < 0 ? 0 : start));
    switch (kind) {
      case 0:
        Debug_WriteDSList(reply, index, start);
        break;
      case 1:
        Debug_WriteDSMap(reply, index, start);
        break;
      case 2:
        Debug_WriteDSStack(reply, index, start);
        break;
      case 3:
        Debug_WriteDSQueue(reply, index, start);
        break;
      case 4:
        Debug_WriteDSPriority(reply, index, start);
        break;
      case 5:
        Debug_WriteDSGrid(reply, index, start);
        break;
      default:
        break;
    }
  }
}

// Sends one page of up to 1024 bytes of each asked buffer, after its size, type, alignment and
// position.
void ReadBuffers(IBuffer* reply, Request& req) {
  const int32_t count = req.Count(req.S32(), 8);
  const int32_t n = count < 0 ? 0 : count;
  PutU32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t index = req.S32();
    const int32_t page = req.S32();
    PutU32(reply, static_cast<uint32_t>(index));
    IBuffer* const buffer = Buffer_Get(index);
    // The reply may itself be found by index; it is answered as missing, since it is being written
    // to while it would be read.
    if (buffer == nullptr || buffer == reply) {
      PutU32(reply, 0xFFFFFFFFu);
      continue;
    }
    const int32_t size = buffer->GetSize();
    PutU32(reply, static_cast<uint32_t>(size));
    PutU32(reply, static_cast<uint32_t>(buffer->GetType()));
    PutU32(reply, static_cast<uint32_t>(buffer->GetAlignment()));
    PutU32(reply, static_cast<uint32_t>(buffer->GetPosition()));
    // Widened before multiplying, as a large page number times 1024 overflows 32 bits.
    int64_t offset = static_cast<int64_t>(page < 0 ? 0 : page) * 1024;
    // A page past the end falls back to the last one: for 2500 bytes, page 5 starts at 5120 and
    // becomes (2499 / 1024) * 1024 = 2048, which leaves 452 bytes to send. An empty buffer gives
    // offset 0 and no bytes.
    if (offset >= size) offset = size > 0 ? ((size - 1) / 1024) * 1024 : 0;
    int64_t bytes = size - offset;
    if (bytes < 0) bytes = 0;
    if (bytes > 1024) bytes = 1024;
    PutU32(reply, static_cast<uint32_t>(offset));
    PutU32(reply, static_cast<uint32_t>(bytes));
    if (bytes > 0) {
      const int at = reply->GetPosition();
      buffer->Copy(static_cast<int>(offset), static_cast<int>(bytes), reply, at);
      // Puts the reply's position behind the copied bytes, where the next entry has to start.
      reply->Seek(0, at + static_cast<int>(bytes));
    }
  }
}

// Stores one value in a container and answers 1 or 0. The field b is the row of a grid cell; the
// other kinds read it and leave it unused.
void WriteDSValue(IBuffer* reply, Request& req) {
  const uint32_t kind = req.U32();
  const int32_t index = req.S32();
  const int32_t a = req.S32();
  const int32_t b = req.S32();
  const uint32_t valueType = req.U32();
  ScriptValue value;
  std::string text;
  // Type 1 carries a text; every other type word is read as a real of 8 bytes.
  if (valueType == 1) {
    text = req.Text();
    ScriptValue_InitString(&value, text.c_str());
  } else {
    value.kind = VALUE_REAL;
    value.flags = 0;
    value.real = req.F64();
  }
  bool done = false;
  // A request that ended early has zeros in its unread fields, which could name a real container
  // and position, so nothing is stored from it.
  if (!req.ended) {
    switch (kind) {
      case 0:
        done = Debug_SetDSListValue(index, a, value);
        break;
      case 1:
        done = Debug_SetDSMapValue(index, a, value);
        break;
      case 2:
        done = Debug_SetDSStackValue(index, a, value);
        break;
      case 3:
        done = Debug_SetDSQueueValue(index, a, value);
        break;
      case 4:
        done = Debug_SetDSPriorityValue(index, a, value);
        break;
      case 5:
        done = Debug_SetDSGridValue(index, a, b, value);
        break;
      default:
        break;
    }
  }
  PutU32(reply, done ? 1 : 0);
  // The setters keep a counted copy of their own, so this value is released whether or not it was
  // stored.
  ScriptValue_Free(&value);
}

// ---- Finding what a handle names ----

uint32_t LowWord(const void* address) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)); }

// A handle from the network is an identity, never an address: it names the one array or object
// reachable now (globals, the room's instances, the running execution's locals and arguments,
// list and map cells, and what these hold) whose address has those low 32 bits. None, or two
// with the same identity, is missing. Nothing is held or counted while looking.
class Reachable {
 public:
  explicit Reachable(uint32_t identity) : m_identity(identity) {}

  // Visits the roots in turn and lets Object, ArrayOf and Value follow what they hold. The whole
  // graph is walked even after a match, because a second match makes the identity ambiguous.
  void Walk() {
    if (QXObjectBase* const global = Variable_GlobalObject()) Object(global);
    for (CInstance* i = g_RunRoom ? g_RunRoom->m_active.first : nullptr; i; i = i->m_roomNext) Object(i);
    VMDebugState state;
    if (VM_DebugCurrentState(&state)) {
      if (state.locals) Object(state.locals);
      for (int32_t a = 0; state.args && a < state.argCount; ++a) Value(&state.args[a]);
    }
    // Slots of destroyed containers are null, so the table is scanned to its full count and the
    // gaps are skipped.
    for (int32_t h = 0; h < g_DsListTable.count; ++h) {
      const CDS_List* const list = g_DsListTable.slots[h];
      for (int32_t c = 0; list && c < list->Size(); ++c) Value(list->GetItem(c));
    }
    for (int32_t h = 0; h < g_DsMapTable.count; ++h) {
      if (const CDS_Map* const map = g_DsMapTable.slots[h])
        map->ForEach([this](DsMapPair& pair) {
          Value(&pair.key);
          Value(&pair.value);
        });
    }
  }
  // Needs exactly one match over arrays and objects together: an array and an object sharing the
  // low 32 bits make both lookups fail rather than guess.
  ValueArray* Array() const { return m_arrays == 1 && m_objects == 0 ? m_array : nullptr; }
  QXObjectBase* Object() const { return m_objects == 1 && m_arrays == 0 ? m_object : nullptr; }

 private:
  void Value(const ScriptValue* value) {
    if (value == nullptr) return;
    if (value->Kind() == VALUE_ARRAY && value->arr) ArrayOf(value->arr);
    if (value->Kind() == VALUE_OBJECT && value->obj) Object(value->obj);
  }
  void ArrayOf(ValueArray* array) {
    // Entered in the seen set before its cells are visited. This ends cycles, such as an array
    // that contains itself, and counts a value reached by two paths as one match.
    if (!m_seen.insert(array).second) return;
    if (LowWord(array) == m_identity) {
      m_array = array;
      ++m_arrays;
    }
    for (int32_t r = 0; array->rows && r < array->rowCount; ++r) {
      // A row without cells is legal and is passed over, whatever its length says.
      const ArrayRow& row = array->rows[r];
      for (int32_t c = 0; row.cells && c < row.length; ++c) Value(&row.cells[c]);
    }
  }
  void Object(QXObjectBase* object) {
    if (!m_seen.insert(object).second) return;
    if (LowWord(object) == m_identity) {
      m_object = object;
      ++m_objects;
    }
    // An object keeps its variables either in a slot map or in a plain slot array, so one of the
    // two is walked; the property map is separate and is walked as well.
    if (SlotMap* const map = object->GetSlotMap()) {
      int32_t cursor = 0, slot = 0;
      while (ScriptValue** const value = map->Next(&cursor, &slot)) Value(*value);
    } else if (const ScriptValue* const slots = object->SlotArray()) {
      for (int32_t i = 0; i < object->SlotCount(); ++i) Value(&slots[i]);
    }
    if (const CVariableList* const properties = object->PropertyMap()) {
      for (int bucket = 0; bucket < CVariableList::kBucketCount; ++bucket) {
        for (const CVariableNode* node = properties->BucketHead(bucket); node; node = node->chain) Value(&node->value);
      }
    }
  }

  uint32_t m_identity;
  std::unordered_set<const void*> m_seen;
  ValueArray* m_array = nullptr;
  QXObjectBase* m_object = nullptr;
  int m_arrays = 0;
  int m_objects = 0;
};

void ReadObjects(IBuffer* reply, Request& req) {
  const int32_t count = req.Count(req.S32(), 8);
  const int32_t n = count < 0 ? 0 : count;
  PutU32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t handle = req.U64();
    PutU64(reply, handle);
    QXObjectBase* object = nullptr;
    if (handle != 0) {
      // The cast drops the upper half, which is only sign extension. An address 0x00007F1290001230
      // is sent as 0xFFFFFFFF90001230, and the walk looks for 0x90001230.
      Reachable walk(static_cast<uint32_t>(handle));
      // The walk is made anew for each handle, so no pointer found for one entry is kept for the
      // next.
      walk.Walk();
      object = walk.Object();
    }
    if (object == nullptr) {
      PutU32(reply, 0);
      continue;
    }
    PutU32(reply, 1);
    Debug_WriteObjectProperties(reply, object, true);
  }
}

// Sends a window of at most ten rows of each asked array, after its total row count. A missing
// array is answered as one with no rows.
void ReadArrays(IBuffer* reply, Request& req) {
  const int32_t count = req.Count(req.S32(), 12);
  const int32_t n = count < 0 ? 0 : count;
  PutU32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const uint64_t handle = req.U64();
    int32_t start = req.S32();
    PutU64(reply, handle);
    const ValueArray* array = nullptr;
    if (handle != 0) {
      Reachable walk(static_cast<uint32_t>(handle));
      walk.Walk();
      array = walk.Array();
    }
    const int32_t rows = array && array->rows ? array->rowCount : 0;
    PutU32(reply, static_cast<uint32_t>(rows));
    int32_t shown = 0;
    if (start >= 0) {
      // With 25 rows, start 20 shows 5 and start 3 shows 10; start 30 gives -5, which becomes 0.
      shown = rows - start;
      if (shown < 0) shown = 0;
      if (shown > 10) shown = 10;
    } else {
      start = 0;
      // A negative start asks for the whole array: up to ten rows go, and a longer array gives
      // only its row count, so the debugger can ask again by window.
      shown = rows <= 10 ? rows : 0;
    }
    PutU32(reply, static_cast<uint32_t>(start));
    PutU32(reply, static_cast<uint32_t>(shown));
    for (int32_t r = start; r < start + shown; ++r) {
      // array is not null here: without an array the row count is 0, so shown is 0 and the loop
      // does not run.
      const ArrayRow& row = array->rows[r];
      const int32_t length = row.cells ? row.length : 0;
      PutU32(reply, static_cast<uint32_t>(length));
      for (int32_t c = 0; c < length; ++c) Debug_WriteValue(reply, &row.cells[c]);
    }
  }
}

// Sends the pixels of a texture, or of a surface when the flag word is 0. Each failure answers
// that entry with a single 0xFFFFFFFF and goes on to the next, so the entries stay in step with
// the request.
void ReadImages(IBuffer* reply, Request& req) {
  const int32_t count = req.Count(req.S32(), 8);
  const int32_t n = count < 0 ? 0 : count;
  PutU32(reply, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = req.S32();
    const uint32_t textureFlag = req.U32();
    // The GL context is the main thread's: the poll thread reads no pixels.
    if (OnPollThread() || GR_D3D_Device() == nullptr) {
      PutU32(reply, 0xFFFFFFFFu);
      continue;
    }
    int32_t textureId = id, surfaceId = -1;
    if (textureFlag == 0) {
      const Surface* const surface = GR_Surface_Get(id);
      if (surface == nullptr) {
        PutU32(reply, 0xFFFFFFFFu);
        continue;
      }
      textureId = surface->textureId;
      surfaceId = id;
    }
    // Drawing still waiting in the batch has to reach its target first, or the pixels read would
    // be older than what the game has drawn.
    GraphicsFlush();
    Texture* const texture = GR_Texture_Get(textureId);
    if (texture == nullptr) {
      PutU32(reply, 0xFFFFFFFFu);
      continue;
    }
    const int32_t width = texture->Width(), height = texture->Height();
    uint32_t* const pixels = textureFlag == 0 ? GR_D3D_ReadTexturePixels(texture, 0, 0, width, height)
                                              : GR_ReadTexturePixels(texture, 0, 0, width, height);
    if (pixels == nullptr) {
      PutU32(reply, 0xFFFFFFFFu);
      continue;
    }
    // Widened before multiplying, so that width times height is not computed in 32 bits.
    const int64_t bytes = static_cast<int64_t>(width) * height * 4;
    PutU32(reply, static_cast<uint32_t>(textureId));
    PutU32(reply, static_cast<uint32_t>(surfaceId));
    PutU32(reply, static_cast<uint32_t>(width));
    PutU32(reply, static_cast<uint32_t>(height));
    PutU32(reply, static_cast<uint32_t>(bytes));
    reply->WriteBytes(pixels, 1, bytes);
    // The read returns a block that this function owns, and it goes back through the same memory
    // manager.
    MemoryManager::Release(pixels);
  }
}

// ---- Watches ----

// The branches one watch may take (about a tenth of a second of looping).
constexpr uint64_t kWatchBranchBudget = 1u << 22;
// The bytes of strings and array cells one watch may build: what reading a game's state takes
// many times over, and far below what would hold the engine (one call of a built-in is not
// stopped by any branch count).
constexpr int64_t kWatchBuildBytes = int64_t{64} << 20;

// The self and other of a watch evaluated outside any execution: made on first need and kept for
// the program. It is made before its holder, so what its construction starts outlives it. It
// keeps object 0's index but not its record: objects are freed and read again (a restart, the
// end of the program) while it lives.
CInstance* MakeDummyInstance() {
  auto* const dummy = new CInstance(0.0f, 0.0f, 0, 0, false);
  dummy->m_object = nullptr;
  // A plain pointer beside the owning static, so Debug_MarkRoots can reach the instance without
  // creating it.
  g_debugger.standIn = dummy;
  return dummy;
}
CInstance* DummyInstance() {
  static const std::unique_ptr<CInstance> s_dummy(MakeDummyInstance());
  return s_dummy.get();
}

void SetString(ScriptValue* value, const char* text) {
  // Releases the old value first and then resets the fields, so the string is set up over an unset
  // value and no reference is lost.
  ScriptValue_Free(value);
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNSET;
  ScriptValue_InitString(value, text);
}

// A patch position names the word at offset + delta; it must lie wholly inside the code.
bool PatchWord(std::vector<uint32_t>& words, int32_t size, uint32_t offset, int delta, uint32_t** word) {
  // Computed in 64 bits, so an offset near UINT32_MAX plus 4 does not wrap to a small valid
  // position.
  const int64_t at = static_cast<int64_t>(offset) + delta;
  // For 12 bytes of code and delta 4, offset 4 names bytes 8 to 11 and passes, while offset 8
  // would need bytes 12 to 15 and fails. Positions that are not a multiple of 4 are refused, since
  // words are patched whole.
  if (at < 0 || at + 4 > size || (at & 3) != 0) {
    g_MessageConsole->Output("Debug_ReadWatches: patch position %u lies outside the watch's %d bytes\n", offset, size);
    return false;
  }
  *word = &words[static_cast<size_t>(at / 4)];
  return true;
}

// One name group: the name, then its positions, each word patched by patch.
template <typename Patch>
void ReadPatchGroups(Request& req, std::vector<uint32_t>& words, int32_t size, int delta, Patch patch) {
  // A group takes at least 8 bytes, a text length and a position count. A position refused by
  // PatchWord is skipped and the rest of the group is still read, so the request stays in step.
  const int32_t groups = req.Count(req.S32(), 8);
  for (int32_t g = 0; g < groups && !req.ended; ++g) {
    const std::string name = req.Text();
    const int32_t positions = req.Count(req.S32(), 4);
    for (int32_t i = 0; i < positions && !req.ended; ++i) {
      const uint32_t offset = req.U32();
      uint32_t* word = nullptr;
      if (!req.ended && PatchWord(words, size, offset, delta, &word)) patch(name, word);
    }
  }
}

// Reads each watch completely: its code, then variable names, function names, strings and string
// references to patch into the code. Only then is it evaluated and its id and result record
// written.
void Debug_ReadWatches(IBuffer* reply, Request& req) {
  // Smallest watch: id, text length, code size and the four counts.
  const int32_t asked = req.Count(req.S32(), 28);
  const int32_t count = asked < 0 ? 0 : asked;
  // Remembers where the count stands, because the number really answered is known only after the
  // loop.
  const int countAt = reply->GetPosition();
  PutU32(reply, static_cast<uint32_t>(count));
  int32_t answered = 0;
  for (; answered < count; ++answered) {
    const uint32_t id = req.U32();
    const std::string text = req.Text();
    const int32_t size = req.S32();
    if (req.ended || size < 0 || size > req.Remaining()) {
      req.ended = true;
      break;
    }
    // Rounded up to whole words plus one zero word: 10 bytes of code take 4 words. A word vector
    // also gives the code the alignment that the packet bytes may lack.
    std::vector<uint32_t> words((static_cast<size_t>(size) + 3) / 4 + 1, 0);
    std::memcpy(words.data(), req.bytes + req.at, static_cast<size_t>(size));
    req.at += size;
    // The variable's own id, as the data loader patches it and the interpreter reads it.
    ReadPatchGroups(req, words, size, 4, [](const std::string& name, uint32_t* word) {
      // The top four bits of the word stay and the low 28 take the id: 0xA0000005 patched with id
      // 0x12 becomes 0xA0000012.
      const auto variable = static_cast<uint32_t>(Code_Variable_Find(name.c_str()));
      *word = (*word & 0xF0000000u) | (variable & 0x0FFFFFFFu);
    });
    ReadPatchGroups(req, words, size, 4, [](const std::string& name, uint32_t* word) {
      // Starts at -1, the value patched in if the lookup leaves it untouched. Unlike a variable's
      // word, the function's word is replaced whole.
      int call = -1;
      Code_Function_Find(name.c_str(), &call);
      *word = static_cast<uint32_t>(call);
    });
    const int32_t stringCount = req.Count(req.S32(), 4);
    std::vector<std::string> strings;
    for (int32_t i = 0; i < stringCount && !req.ended; ++i) strings.push_back(req.Text());
    const int32_t references = req.Count(req.S32(), 4);
    for (int32_t i = 0; i < references && !req.ended; ++i) {
      const uint32_t offset = req.U32();
      uint32_t* word = nullptr;
      // The delta is -4 here: the word patched is the one before the given position, where the two
      // name groups patch the one after it.
      if (!req.ended && PatchWord(words, size, offset, -4, &word)) *word = 0xC0070000u;
    }
    // A watch that was cut short is neither run nor answered; answered still holds the number of
    // complete ones.
    if (req.ended) break;
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNSET;
    if (OnPollThread()) {
      // A modal dialog holds the main thread: the interpreter and the GL context are its own.
      SetString(&result, "Unable to evaluate");
    } else {
      std::vector<const char*> table;
      // The table points into strings, which must not change or go away until the evaluation is
      // over.
      for (const std::string& s : strings) table.push_back(s.c_str());
      VM_SetDebugStrings(table.data(), static_cast<int>(table.size()));
      Debug_EvaluateWatchCode(text.c_str(), reinterpret_cast<const uint8_t*>(words.data()), size, &result);
      // The table dies at the end of this block, so the interpreter must let go of it here.
      VM_SetDebugStrings(nullptr, 0);
    }
    PutU32(reply, id);
    Debug_WriteValue(reply, &result);
    ScriptValue_Free(&result);
  }
  // A request cut short answers the watches it held, and says how many.
  if (answered != count) {
    const int end = reply->GetPosition();
    reply->Seek(0, countAt);
    PutU32(reply, static_cast<uint32_t>(answered));
    // Back to the end: SendReply takes the buffer's position as the packet's length.
    reply->Seek(0, end);
  }
}

// Fills in the length word at byte 4, which could not be known when the header was written. The
// length counts the 12-byte header too.
void SendReply(qxSocket* link, IBuffer* reply) {
  const int total = reply->GetPosition();
  reply->Seek(0, 4);
  PutU32(reply, static_cast<uint32_t>(total));
  reply->Seek(0, total);
  if (link != nullptr) link->Send(reply->GetData(), total);
}

// Starts the reply over with magic, a length of 0 to be filled in later, and the command. Request
// fields begin at byte 16, so the caller must have checked for at least 16 bytes.
void HandleReadPacket(int32_t command, qxSocket* link, IBuffer* reply, const uint8_t* bytes, int size) {
  reply->Seek(0, 0);
  PutU32(reply, kMagic);
  PutU32(reply, 0);
  PutU32(reply, static_cast<uint32_t>(command));
  const uint8_t* const fields = bytes + 16;
  const int fieldBytes = size - 16;
  // Command 19 bundles other reading commands into one reply. Debug_ReadCommand does not know 19
  // itself, so bundles cannot nest.
  if (command == 19) {
    Request req{fields, fieldBytes};
    const int32_t asked = req.S32();
    const int32_t count = req.Count(asked, 4);
    const int countAt = reply->GetPosition();
    PutU32(reply, static_cast<uint32_t>(count));
    int32_t served = 0;
    for (; served < count && req.Remaining() >= 4; ++served) {
      const int32_t sub = req.S32();
      PutU32(reply, static_cast<uint32_t>(sub));
      // Advances by what the sub-command consumed, which is where the next one starts. One that
      // ran out of data reports all remaining bytes, and that ends the loop.
      req.at += Debug_ReadCommand(sub, reply, req.bytes + req.at, req.Remaining());
    }
    // A request cut short answers the sub-commands it held, and says how many.
    if (count > 0 && served != count) {
      const int end = reply->GetPosition();
      reply->Seek(0, countAt);
      PutU32(reply, static_cast<uint32_t>(served));
      reply->Seek(0, end);
    }
  } else {
    Debug_ReadCommand(command, reply, fields, fieldBytes);
  }
  SendReply(link, reply);
}

// Each 12-byte entry is a 64-bit handle and a word that is nonzero to set the breakpoint and 0 to
// remove it.
void SetBreakpoints(const uint8_t* bytes, int size) {
  Request req{bytes + 16, size - 16};
  const int32_t count = req.Count(req.S32(), 12);
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t handle = req.U64();
    const uint32_t set = req.U32();
    // The handle's low 32 bits name a code word; Breakpoint_Add trusts no address and matches it
    // against the loaded units' instruction starts.
    uint32_t* word = nullptr;
    // The pointer handed on is taken from the unit's own words; the handle is only compared, never
    // turned into an address.
    for (const CCode* code = Code_ListHead(); code; code = code->m_next) {
      const VMBuffer* const buffer = code->m_bytecode;
      if (!buffer || !buffer->words) continue;
      for (int32_t at = 0; at + 4 <= buffer->size; at += 4) {
        const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer->words + at / 4));
        if (low == static_cast<uint32_t>(handle)) {
          word = buffer->words + at / 4;
          break;
        }
      }
      if (word) break;
    }
    // An unknown handle is passed over without stopping the entries after it.
    if (word == nullptr) continue;
    if (set != 0)
      Breakpoint_Add(word);
    else
      Breakpoint_Remove(word);
  }
}

void SendPicked(qxSocket* link) {
  // Has a fixed size of four words: magic, the length 16, command 15 and the picked id, -1 when
  // nothing was hit. It therefore needs no reply buffer.
  uint32_t words[4] = {kMagic, 16, 15, static_cast<uint32_t>(g_debugger.pickedId)};
  if (link != nullptr) link->Send(words, 16);
}

void PollServer() {
  if (g_debugger.server) g_debugger.server->Poll();
}

int PollThreadMain(CThread* thread) {
  for (;;) {
    // Polls before looking at the stop request, so a stop is noticed after at most one poll and
    // one sleep of about 16 ms.
    PollServer();
    if (thread->StopRequested()) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
}

}  // namespace

// ---- Module ----

DebuggerSwitches& Debug_Switches() { return g_debugger.switches; }
bool Debug_IsPaused() { return g_debugger.paused; }
bool Debug_FramePacing() { return g_debugger.pacing; }
bool Debug_IsConnected() { return g_debugger.connected; }
void Debug_InitRemoteInterface() {}

// Returns 0 on success and a negative number otherwise; a positive error from Start becomes -1.
// The server is kept, and the console hook set, only after Start succeeded, so a failure leaves
// the module as it was.
int Debug_CreateServer(int port, int maxClients) {
  auto server = std::make_unique<qxServer>(false);
  const NetAddress loopback{{127, 0, 0, 1}, 0};
  const int result = server->Start(SOCKET_TCP, port, maxClients, true, &loopback);
  if (result != 0) return result < 0 ? result : -1;
  g_debugger.server = std::move(server);
  Console_SetCaptureHook(Debug_SendText);
  return 0;
}

void Debug_DestroyServer() {
  if (!g_debugger.server) return;
  g_debugger.server->Shutdown();
  g_debugger.server.reset();
}

int Debug_ServerPort() {
  return g_debugger.server && g_debugger.server->Listener() ? g_debugger.server->Listener()->m_port : 0;
}

qxServer* Debug_Server() { return g_debugger.server.get(); }

// Returns the module to its starting state. The poll thread goes first, because it uses the server
// that is destroyed next.
void Debug_Reset() {
  Debug_StopPollThread();
  Debug_DestroyServer();
  // The hooks and the clock are carried over: a reset does not undo what Debug_SetPauseHook,
  // Debug_SetTickHook and Debug_SetClock installed.
  const DebugPauseHook pause = g_debugger.pauseHook;
  const DebugTickHook tick = g_debugger.tickHook;
  const DebugClock clock = g_debugger.clock;
  {
    std::lock_guard<std::mutex> hold(g_debugger.captureLock);
    g_debugger.capture.reset();
    g_debugger.captureLength = 0;
  }
  g_debugger.connected = false;
  g_debugger.paused = false;
  g_debugger.pacing = true;
  g_debugger.fpsSum = 0;
  g_debugger.fpsCount = 0;
  g_debugger.switches = {};
  g_debugger.pendingError.clear();
  g_debugger.hasPendingError = false;
  g_debugger.pickedId = -1;
  g_debugger.lastPing = 0;
  g_debugger.previousButton = false;
  g_debugger.raiseWanted = false;
  g_debugger.pauseHook = pause;
  g_debugger.tickHook = tick;
  g_debugger.clock = clock;
  g_DebugAttached = false;
  g_DebugStep = Debug_StepState{};
}

// Keeps g_DebugAttached equal to the connection state. On leaving, the pacing and profiler
// settings made by status requests go back to normal; the paused state is not touched.
void Debug_SetConnected(bool connected) {
  g_debugger.connected = connected;
  g_DebugAttached = connected;
  if (connected) {
    g_MessageConsole->Output("Debugger connected\n");
    return;
  }
  g_MessageConsole->Output("Debugger disconnected\n");
  g_debugger.pacing = true;
  MainLoop_SetWaitingEnabled(true);
  Profiler::SetEnabled(false);
}

// Sets both paused flags together and forgets the stepping position, so an old line or unit cannot
// be taken for the current one. Resuming also brings the game window forward.
void Debug_SetPaused(bool paused) {
  Profiler::SetPaused(paused);
  g_debugger.paused = paused;
  g_Paused = paused;
  g_DebugStep.line = -1;
  g_DebugStep.unit = nullptr;
  g_DebugStep.source = nullptr;
  if (!paused) RaiseWindow();
}

void Debug_ClearBreakpoints() { Breakpoint_ClearAll(); }

// Calling it again does nothing more, since the index becomes -1. Clearing ping keeps TickDebugger
// from sending on the closed socket.
void Debug_DestroyPingSocket() {
  DebuggerSwitches& switches = g_debugger.switches;
  if (switches.pingSocket >= 0) {
    g_MessageConsole->Output("DebuggerDestroyIPSocket %d\n", switches.pingSocket);
    Network_DestroyEntry(switches.pingSocket);
    switches.pingSocket = -1;
  }
  switches.ping = false;
}

void Debug_Ping() {
  const int64_t now = Debug_Now();
  // The clock counts microseconds, so at most one ping goes out each half second, however often
  // this is called.
  if (now - g_debugger.lastPing <= 500000) return;
  g_debugger.lastPing = now;
  const DebuggerSwitches& switches = g_debugger.switches;
  g_MessageConsole->Output("PingIP %s Port:%d\n", switches.pingHost.c_str(), switches.pingPort);
  // Network_Entry checks the slot's range and use: the index is never taken on trust.
  NetworkEntry* const entry = Network_Entry(switches.pingSocket);
  if (entry == nullptr || !entry->socket) return;
  static constexpr char kPingText[] = "OZS:Ping";
  // Sends 8 bytes, the text without its terminator.
  const int sent = entry->socket->SendTo(switches.pingHost.c_str(), switches.pingPort, kPingText, 8, true);
  g_RunnerLog->Output("---sent= %d\n", sent);
}

// Records where the running code stands, as unit, call depth and source line, and then lets the
// game run in the given mode. Outside any execution the position stays empty and only the mode is
// set.
void Debug_Step(int32_t mode) {
  VMDebugState state;
  g_DebugStep.unit = nullptr;
  g_DebugStep.source = nullptr;
  g_DebugStep.depth = 0;
  g_DebugStep.line = -1;
  if (VM_DebugCurrentState(&state)) {
    for (const CCode* code = Code_ListHead(); code; code = code->m_next) {
      // The running execution is known by its code words, so the unit is the one whose bytecode
      // has the same word pointer.
      if (!code->m_bytecode || code->m_bytecode->words != state.words) continue;
      g_DebugStep.unit = code->m_bytecode;
      g_DebugStep.depth = state.callDepth;
      // Without debug positions the unit and depth are still recorded; source stays null and line
      // stays -1.
      if (code->m_debugLines) {
        g_DebugStep.source = code->m_source;
        g_DebugStep.line =
            Code_GetLineNumber(Code_FindDebugPosition(code->m_debugLines, state.pc + 4), code->m_source, nullptr);
      }
      break;
    }
  }
  g_debugger.paused = false;
  g_Paused = false;
  // A mode of 0 or more is what makes Debug_PauseAndWait end its loop with 1.
  g_DebugStep.mode = mode;
}

void Debug_PickInstanceUnderMouse() {
  const bool held = IO_MouseButtonDown(1, 0);
  // Acts only on a change of the button, so holding it down picks once; a release is remembered
  // and otherwise ignored.
  if (held == g_debugger.previousButton) return;
  g_debugger.previousButton = held;
  if (!held) return;
  // Cleared before the search, so a click that hits nothing reports -1 and not the earlier pick.
  g_debugger.pickedId = -1;
  const float x = Window_ViewsMouseGetX(0);
  const float y = Window_ViewsMouseGetY(0);
  // The first call only counts and the second fills the list. The array has at least one element,
  // so an empty room needs no special case.
  const int count = Room_ActiveInstances(nullptr, 0);
  std::unique_ptr<CInstance*[]> list(new CInstance*[count > 0 ? count : 1]);
  const int n = Room_ActiveInstances(list.get(), count);
  for (int i = 0; i < n; ++i) {
    CInstance* const instance = list[i];
    if (!instance->IsActive()) continue;
    // The first active instance hit in the room's list order wins, whatever lies over it.
    if (instance->HitTestPoint(x, y, true)) {
      g_debugger.pickedId = instance->m_id;
      return;
    }
  }
}

// ---- Packets ----

// ---- Watches ----

void Debug_EvaluateWatchCode(const char*, const uint8_t* code, int32_t size, ScriptValue* result) {
  // Runs checked watch code and leaves its value, or a fixed text on failure, in result.
  // Interpreter state changed for the run is put back afterwards, because a paused game may be
  // resumed from exactly this point.
  CInstance* const dummy = DummyInstance();
  ScriptValue_Free(result);
  result->i64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNSET;
  // Both switches are saved and restored at the end. While they are set, an error raised by the
  // watch is collected in g_VMErrorSeen.
  const bool collecting = g_VMErrorCollecting;
  const bool noErrors = g_RunOptions.noErrors;
  g_VMErrorCollecting = true;
  g_RunOptions.noErrors = true;
  CInstance* self = dummy;
  CInstance* other = dummy;
  QXObjectBase* locals = nullptr;  // none running: the execution makes its own and frees them
  VMDebugState state;
  // At a pause the watch sees the running code's self, other and locals; otherwise, or where self
  // or other is missing, the dummy instance takes their place.
  if (VM_DebugCurrentState(&state)) {
    if (state.self) self = state.self;
    if (state.other) other = state.other;
    locals = state.locals;
  }
  g_VMErrorSeen = false;
  // The code comes off the wire: it runs only when every instruction holds up.
  char problem[256];
  if (size <= 0 || !VM_CheckCode(code, static_cast<uint32_t>(size), UINT32_MAX, -1, -1, problem, sizeof problem)) {
    // Empty code fails without a message, as the check was not run and problem holds no text.
    if (size > 0) g_MessageConsole->Output("Debug_EvaluateWatchCode: %s\n", problem);
    g_VMErrorSeen = true;
  } else {
    CCode unit(-1, 0);
    unit.m_name = "watch";
    std::unique_ptr<VMBuffer> buffer(new VMBuffer(code, size, 0, 0, 0));
    buffer->Prepare();
    // The unit only borrows the buffer. buffer is declared later and so destroyed first, which is
    // why the pointer is cleared before the block ends.
    unit.m_bytecode = buffer.get();
    // A watch runs on the main thread between frames or while the game is paused, inside the
    // debugger's own service: it must end, whatever it does, and leave the paused run as it was.
    // So it is bounded in branches and in what it builds, sealed from the executions it runs
    // inside, and runs with the debugger detached (it never pauses, steps or serves the
    // debugger) and with the break words out of the code. The execution's value stack, and the
    // locals it made, are freed when it ends.
    const bool attached = g_DebugAttached;
    g_DebugAttached = false;
    // The break words come out before the hold is taken. With the hold in place, an ApplyAll
    // reached during the run cannot put them back.
    Breakpoint_RestoreAll();
    Breakpoint_Hold();
    const int64_t outerRoom = ScriptValue_BuildRoom();
    // A negative room means no limit. Otherwise the watch gets the smaller of what is left and its
    // own 64 MiB, so it cannot exceed a limit already in force.
    const int64_t room = outerRoom < 0 ? kWatchBuildBytes : std::min(outerRoom, kWatchBuildBytes);
    ScriptValue_SetBuildRoom(room);
    VM_ExecSealed(&unit, self, other, result, locals, kWatchBranchBudget);
    const int64_t built = room - ScriptValue_BuildRoom();
    // What the watch built is charged to the outer limit: with 10 MiB left outside and 3 MiB
    // built, 7 MiB remain. An unlimited outer room is put back as it was.
    ScriptValue_SetBuildRoom(outerRoom < 0 ? outerRoom : outerRoom - built);
    Breakpoint_Release();
    // Must follow the release, since ApplyAll writes nothing under a hold. When TickDebugger holds
    // as well, this call does nothing and the break words return at the end of the tick.
    Breakpoint_ApplyAll();
    g_DebugAttached = attached;
    unit.m_bytecode = nullptr;
  }
  // One error anywhere in the run discards the value, even if the code went on to produce one.
  if (g_VMErrorSeen) SetString(result, "Unable to evaluate");
  g_VMErrorSeen = false;
  g_VMErrorCollecting = collecting;
  g_RunOptions.noErrors = noErrors;
}

void Debug_MarkRoots(uint8_t* marks, int length) {
  // The pointer is null until the first watch is evaluated, so nothing is marked before that.
  if (g_debugger.standIn) g_debugger.standIn->Mark(marks, length);
}

void Debug_WriteString(IBuffer* buffer, const char* text) { Debug_WriteText(buffer, text); }

// Runs one reading command on the fields after its command word and returns how many bytes it
// used, which the bundle command needs to find the next one.
int Debug_ReadCommand(int32_t command, IBuffer* reply, const uint8_t* request, int size) {
  Request req{request, size};
  switch (command) {
    case 1:
      ReadStatus(reply, req);
      break;
    case 7:
      ReadInstances(reply, req);
      break;
    case 8:
      ReadObjects(reply, req);
      break;
    case 10:
      Debug_ReadWatches(reply, req);
      break;
    case 11:
      ReadInterpreterState(reply, req);
      break;
    case 12:
      ReadArrays(reply, req);
      break;
    case 18:
      ReadImages(reply, req);
      break;
    case 13:
      ReadDSContents(reply, req);
      break;
    case 16:
      ReadBuffers(reply, req);
      break;
    case 17:
      WriteDSValue(reply, req);
      break;
    default:
      g_RunnerLog->Output("Debug_ReadCommand: unknown command %d\n", command);
      return 0;
  }
  // After a short read the position is no longer meaningful, so the whole rest counts as used.
  return req.ended ? size : req.at;
}

void ProcessDebugPacket(qxSocket* socket, IBuffer* reply, const uint8_t* bytes, int size) {
  // The command is at byte 12 of a 16-byte header; shorter packets are dropped without an answer.
  if (bytes == nullptr || size < 16) return;
  int32_t command;
  std::memcpy(&command, bytes + 12, 4);
  switch (command) {
    case 2:
      // It only reads tables: answered on whichever thread serves the packet.
      if (reply != nullptr) Debug_SendGameStructure(socket, reply);
      break;
    case 3:
      // Both paused flags are set together, and the stepping position is dropped so that a later
      // step starts from where the code then stands.
      Profiler::SetPaused(true);
      g_DebugStep.unit = nullptr;
      g_DebugStep.source = nullptr;
      g_debugger.paused = true;
      g_Paused = true;
      g_DebugStep.line = -1;
      break;
    case 4:
      Profiler::SetPaused(false);
      g_debugger.paused = false;
      g_Paused = false;
      g_DebugStep.unit = nullptr;
      g_DebugStep.source = nullptr;
      g_DebugStep.line = -1;
      RaiseWindow();
      break;
    case 6: {
      // A step request without a mode field uses mode 0.
      int32_t mode = 0;
      if (size >= 20) std::memcpy(&mode, bytes + 16, 4);
      Debug_Step(mode);
      break;
    }
    case 9:
      SetBreakpoints(bytes, size);
      break;
    case 14:
      // Only requests the restart; no room is changed while the packet is being served.
      NewRoom = kNewRoomRestartGame;
      break;
    case 15:
      SendPicked(socket);
      break;
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19:
      // These commands answer in the reply buffer and are ignored without one. Command 17 is among
      // them because it reports success, though it also changes a container.
      if (reply != nullptr) HandleReadPacket(command, socket, reply, bytes, size);
      break;
    default:
      g_MessageConsole->Output("ProcessDebugPacket called with unknown command %d\n", command);
      break;
  }
}

// ---- Frame and pause ----

void TickDebugger() {
  // An installed hook replaces the whole tick, polling included.
  if (g_debugger.tickHook) {
    g_debugger.tickHook();
    return;
  }
  if (!g_debugger.server) return;
  g_DebugStep.lastService = Debug_Now();
  // Break words come out before the poll and go back after it, so packets read and change the code
  // as the units hold it. Apply must come after release, because it writes nothing while a hold is
  // taken.
  Breakpoint_RestoreAll();
  Breakpoint_Hold();
  PollServer();
  Breakpoint_Release();
  Breakpoint_ApplyAll();
  if (g_debugger.switches.startHold && !g_debugger.paused) {
    // Cleared first, so the first room is started this way only once for each time the switch is
    // set.
    g_debugger.switches.startHold = false;
    if (Room_First() >= 0) Run_RoomStart(Room_First(), true);
    g_debugger.paused = false;
    g_Paused = false;
  }
  if (g_debugger.switches.ping) Debug_Ping();
  // While paused the mouse picks instances, and the frame is left out of the average that
  // ReadStatus reports.
  if (g_debugger.paused) {
    Debug_PickInstanceUnderMouse();
    if (g_debugger.paused) return;
  }
  g_debugger.fpsSum += DebugOverlay_FpsReal();
  g_debugger.fpsCount += 1;
}

// Blocks the game at its current point and serves the debugger until it resumes or steps. Returns
// 1 when a step ended the wait and 0 otherwise; a text is kept as the pending error for the state
// block to send.
int Debug_PauseAndWait(const char* text) {
  if (g_debugger.pauseHook) {
    g_debugger.pauseHook(text);
    return 0;
  }
  if (text != nullptr) {
    g_debugger.pendingError = text;
    g_debugger.hasPendingError = true;
  }
  g_DebugStep.pauseRequested = false;
  g_debugger.paused = true;
  g_Paused = true;
  int result = 0;
  for (;;) {
    Debug_PickInstanceUnderMouse();
    g_DebugStep.lastService = Debug_Now();
    // Window messages are still handled in the wait, since the frame loop that would otherwise run
    // is stopped.
    if (IWindowBackend* const window = HostWindow_Backend()) window->PumpMessages();
    if (!g_debugger.server) break;
    // Wait for a packet up to 1 ms a round rather than spin a core.
    const qxSocket* const listener = g_debugger.server->Listener();
    if (listener != nullptr && listener->m_handle != kNetNone) {
      bool ready = false;
      // ready is not looked at: the server is polled either way, and this call only limits how
      // fast the loop turns.
      Net_PollRead(&listener->m_handle, 1, &ready, 1);
    }
    PollServer();
    // Tested before the paused flag, because Debug_Step clears that flag as well and a step would
    // otherwise be reported as a plain resume.
    if (g_DebugStep.mode >= 0) {
      result = 1;
      break;
    }
    if (!g_debugger.paused) break;
  }
  g_debugger.hasPendingError = false;
  // An error that no request collected is dropped here, so it cannot show up at a later pause.
  g_debugger.pendingError.clear();
  return result;
}

void Debug_StartPollThread() {
  Profiler::SetPaused(true);
  if (g_debugger.pollThread) return;
  g_DebugStep.pauseRequested = false;
  auto thread = std::make_unique<CThread>();
  CThread* const raw = thread.get();
  // Stored before the thread starts, so OnPollThread is already true when it serves its first
  // packet.
  g_debugger.pollThread = std::move(thread);
  // If the thread cannot start, the pointer is cleared again, so the main thread does not go on
  // behaving as if a poll thread were serving.
  if (!raw->Start([](CThread* t) { return PollThreadMain(t); }, nullptr, 1)) g_debugger.pollThread.reset();
}

// Unpauses the profiler even when no thread runs, then asks the thread to stop and waits for it
// before the object is freed.
void Debug_StopPollThread() {
  Profiler::SetPaused(false);
  if (!g_debugger.pollThread) return;
  g_debugger.pollThread->RequestStop();
  g_debugger.pollThread->WaitForExit();
  g_debugger.pollThread.reset();
  // Comes after the reset: with the thread object still there, RaiseWindow would only set the flag
  // again.
  if (g_debugger.raiseWanted) {
    g_debugger.raiseWanted = false;
    RaiseWindow();
  }
}

// ---- Capture and the state blocks ----

void Debug_AppendOutput(const char* text) {
  if (text == nullptr) return;
  // Taken before the buffer is looked at, since the text may be sent from the poll thread while
  // the game is adding to it.
  std::lock_guard<std::mutex> hold(g_debugger.captureLock);
  if (!g_debugger.capture) {
    g_debugger.capture.reset(new char[kCaptureSize]());
    g_debugger.captureLength = 0;
  }
  const size_t length = std::strlen(text);
  // A text that does not fit is dropped whole, never cut. With 32760 characters held, 6 more fit
  // and 7 do not.
  if (static_cast<size_t>(g_debugger.captureLength) + length >= kCaptureSize - 1) return;
  // The terminator is copied too and overwritten by the next text, so the buffer is a complete
  // string after each call.
  std::memcpy(g_debugger.capture.get() + g_debugger.captureLength, text, length + 1);
  g_debugger.captureLength += static_cast<int32_t>(length);
}

void Debug_SendText(const char* text) {
  // Installed as the console hook by Debug_CreateServer; console text is kept only while the
  // capture switch is on.
  if (g_debugger.switches.capture) Debug_AppendOutput(text);
}

// Sends the captured text as a length that includes the terminator, then the bytes, and empties
// the capture. Before any capture it sends an empty text in the same form, so the reader needs no
// second case.
void Debug_WriteOutput(IBuffer* buffer) {
  std::lock_guard<std::mutex> hold(g_debugger.captureLock);
  if (!g_debugger.capture) {
    PutU32(buffer, 1);
    const uint8_t zero = 0;
    buffer->WriteBytes(&zero, 1, 1);
    return;
  }
  PutU32(buffer, static_cast<uint32_t>(g_debugger.captureLength + 1));
  buffer->WriteBytes(g_debugger.capture.get(), 1, g_debugger.captureLength + 1);
  // The buffer stays allocated for the next text; only its length and first byte are reset.
  g_debugger.captureLength = 0;
  g_debugger.capture[0] = 0;
}

void Debug_WriteSurfaceIds(IBuffer* buffer, bool flag) {
  if (!flag) {
    PutU32(buffer, 0);
    return;
  }
  const int32_t textures = GR_Texture_Count();
  PutU32(buffer, static_cast<uint32_t>(textures));
  // Without textures the block is the count alone; the application surface and the id list follow
  // only a count above 0.
  if (textures <= 0) return;
  PutU32(buffer, g_RunGlobals.applicationSurface);
  const int32_t count = GR_Surface_Ids(nullptr, 0);
  std::unique_ptr<int32_t[]> ids(new int32_t[count > 0 ? count : 1]);
  // The count written is the one the second call returned, so it matches the ids that follow.
  const int32_t n = GR_Surface_Ids(ids.get(), count);
  PutU32(buffer, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) PutU32(buffer, static_cast<uint32_t>(ids[i]));
}

// Sends the pending error once: it is cleared as soon as it is written, and later state blocks
// carry an empty text.
void Debug_WriteErrorText(IBuffer* buffer) {
  Debug_WriteText(buffer, g_debugger.hasPendingError ? g_debugger.pendingError.c_str() : "");
  g_debugger.hasPendingError = false;
  g_debugger.pendingError.clear();
}

// ---- Hooks for tests ----

DebugPauseHook Debug_SetPauseHook(DebugPauseHook hook) {
  // Each of the three setters returns the earlier value, so a caller can put it back when done.
  const DebugPauseHook previous = g_debugger.pauseHook;
  g_debugger.pauseHook = hook;
  return previous;
}
DebugTickHook Debug_SetTickHook(DebugTickHook hook) {
  const DebugTickHook previous = g_debugger.tickHook;
  g_debugger.tickHook = hook;
  return previous;
}
DebugClock Debug_SetClock(DebugClock clock) {
  const DebugClock previous = g_debugger.clock;
  g_debugger.clock = clock;
  return previous;
}
int64_t Debug_Now() {
  // An installed clock replaces the real one and must count in microseconds too, as Debug_Ping
  // compares against 500000. The steady clock is not moved by changes of the system time, so
  // differences never go negative.
  if (g_debugger.clock) return g_debugger.clock();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
