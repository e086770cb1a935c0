#pragma once
// One debugger packet through ProcessDebugPacket, as the server hands it over (no link: replies
// are built and dropped), twice: between frames, and while a running unit is paused at a
// breakpoint, where its watches, state blocks and steps meet the paused run's self, locals,
// arguments and stack. The built-ins are a game's (tests/Support/FuzzBuiltins.h), and one
// container of each kind is in the tables. Every run is bounded in branches and in what it
// builds. A breakpoint handle of command 9 is taken as a byte offset into the paused unit's code
// (its low 32 bits modulo the code's size), since an input cannot know addresses. The module is
// put back to a fresh run around each pass: what the control commands change (pause, the room
// request, a step, breakpoints) is undone, so inputs stay independent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Networking/Socket.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/DataStructuresPriority.h"
#include "Files/Support/DataStructuresQueue.h"
#include "Files/Support/DataStructuresStack.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Exceptions.h"
#include "Support/FuzzBuiltins.h"
#include "tools/DataWriter/CodeChunks.h"

namespace debug_packet_run {

// The paused unit: local 0 := 3, then 2.5 on the stack when the breakpoint (at "pushloc") is
// met, then local 1 := 3 + 2.5 returned.
inline const std::vector<uint8_t>& PausedCode() {
  static const std::vector<uint8_t> code =
      DataWriter::Assemble(
          "push.i 3\nconv.i.v\npop.v.v local.#100000\npush.d 2.5\nconv.d.v\npushloc.v local.#100000\nadd.v.v\n"
          "pop.v.v local.#100001\npushloc.v local.#100001\nret.v")
          .bytes;
  return code;
}
constexpr int kPausedAt = 9;  // the word of "pushloc"

struct PauseState {
  const uint8_t* packet = nullptr;
  int size = 0;
  bool served = false;
};
inline PauseState& Pause() {
  static PauseState state;
  return state;
}

inline void Serve(const uint8_t* bytes, int size) {
  IBuffer reply(net_wire::kDebuggerBufferSize, BUFFER_GROW, 1);
  ProcessDebugPacket(nullptr, &reply, bytes, size);
}

// At the run's first pause the packet is served; later pauses (a step asked for) go on at once.
inline void ServeAtPause(const char*) {
  PauseState& state = Pause();
  if (state.served) return;
  state.served = true;
  Serve(state.packet, state.size);
}

// The packet with command 9's handles made offsets into the unit's words.
inline std::vector<uint8_t> WithHandlesInto(const uint8_t* data, size_t size, const VMBuffer* unit) {
  std::vector<uint8_t> bytes(data, data + size);
  int32_t command = 0;
  if (size >= 20) std::memcpy(&command, bytes.data() + 12, 4);
  if (command != 9 || unit->size <= 0) return bytes;
  for (size_t at = 20; at + 12 <= size; at += 12) {
    uint64_t handle;
    std::memcpy(&handle, bytes.data() + at, 8);
    const uintptr_t word = reinterpret_cast<uintptr_t>(unit->words) + (handle & 0xFFFFFFFFu) % unit->size;
    handle = static_cast<uint32_t>(word);
    std::memcpy(bytes.data() + at, &handle, 8);
  }
  return bytes;
}

// One container of each kind, a real and a string in each, released when it goes.
class Containers {
 public:
  Containers() {
    ScriptValue text;
    text.kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&text, "cell");
    const ScriptValue real = Real(2);
    m_list = Put(g_DsListTable, [&](CDS_List* list) {
      list->Add(real);
      list->Add(text);
    });
    m_map = Put(g_DsMapTable, [&](CDS_Map* map) {
      map->Add(real, text);
      map->Add(text, real);
    });
    m_stack = Put(g_DsStackTable, [&](CDS_Stack* stack) {
      stack->Push(real);
      stack->Push(text);
    });
    m_queue = Put(g_DsQueueTable, [&](CDS_Queue* queue) {
      queue->Enqueue(text);
      queue->Enqueue(real);
    });
    m_priority = Put(g_DsPriorityTable, [&](CDS_Priority* priority) { priority->Add(text, real); });
    m_grid = Put(g_DsGridTable, [&](CDS_Grid* grid) {
      grid->Init(3, 2);
      grid->SetCell(1, 1, text);
    });
    ScriptValue_Free(&text);
  }
  ~Containers() {
    g_DsListTable.Release(m_list);
    g_DsMapTable.Release(m_map);
    g_DsStackTable.Release(m_stack);
    g_DsQueueTable.Release(m_queue);
    g_DsPriorityTable.Release(m_priority);
    g_DsGridTable.Release(m_grid);
  }
  Containers(const Containers&) = delete;
  Containers& operator=(const Containers&) = delete;

 private:
  static ScriptValue Real(double d) {
    ScriptValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
  }
  template <typename T, typename Fill>
  static int32_t Put(DsHandleTable<T>& table, Fill fill) {
    const int32_t handle = table.Allocate();
    auto* const container = new T();
    table.slots[handle] = container;
    fill(container);
    return handle;
  }
  int32_t m_list, m_map, m_stack, m_queue, m_priority, m_grid;
};

inline void Reset() {
  Breakpoint_RestoreAll();
  Breakpoint_ClearAll();
  Debug_Reset();
  g_Paused = false;
  NewRoom = kNewRoomNone;
  JS_Unwinding = false;
  JS_ExceptionPending = false;
  VM_ClearHandlerContext();
}

}  // namespace debug_packet_run

inline void DebugPacketRun_Once(const uint8_t* data, size_t size) {
  using namespace debug_packet_run;
  if (size > (1u << 20)) return;
  FuzzBuiltins_Register();
  const Containers containers;
  // On the code list (index 0; no entries are loaded, so none is made for it), where breakpoints
  // are looked for.
  CCode unit(0, 0);
  unit.m_bytecode = new VMBuffer(PausedCode().data(), static_cast<int32_t>(PausedCode().size()), 4, 2, 0);
  unit.m_bytecode->Prepare();
  unit.m_name = "ozl_Script_paused";
  unit.m_localCount = 4;
  const std::vector<uint8_t> packet = WithHandlesInto(data, size, unit.m_bytecode);

  // The bound holds every run, the watches' too (a watch takes no more than the bound in force
  // leaves).
  VM_SetBranchBudget(1u << 16);
  const int64_t room = ScriptValue_SetBuildRoom(fuzz_builtins::kRunBuildBytes);

  // Between frames.
  Reset();
  Serve(packet.data(), static_cast<int>(packet.size()));
  Reset();

  // Paused at the breakpoint, inside the unit's run for an instance, with locals and arguments.
  PauseState& pause = Pause();
  pause = PauseState{packet.data(), static_cast<int>(packet.size()), false};
  const DebugPauseHook previous = Debug_SetPauseHook(ServeAtPause);
  Breakpoint_Add(&unit.m_bytecode->words[kPausedAt]);
  Breakpoint_ApplyAll();
  g_DebugAttached = true;
  CInstance self(16.0f, 32.0f, 100123, 0, false);
  self.m_object = nullptr;
  QXObjectBase* const locals = QXObjectBase::Acquire(4, VALUE_UNSET, true);
  ScriptValue_SetString(locals->GetSlotDirect(2), "local");
  ScriptValue args[2];
  args[0].real = 4;
  args[0].flags = 0;
  args[0].kind = VALUE_REAL;
  args[1].kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&args[1], "argument");
  ScriptValue result;
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  VM_SetBranchBudget(1u << 16);
  VM_Exec(&unit, &self, &self, &result, locals, 2, args, 0, nullptr);
  g_DebugAttached = false;
  Debug_SetPauseHook(previous);
  ScriptValue_Free(&result);
  ScriptValue_Free(&args[1]);
  QXObjectBase::Recycle(locals);
  pause = PauseState{};
  Reset();
  ScriptValue_SetBuildRoom(room);
  VM_SetBranchBudget(0);
}
