#pragma once
// What the remote debugger reads and changes: the breakpoint table over loaded bytecode, the
// value records and container blocks it reads (every field little-endian, written at the
// buffer's position), and the setters of single container elements. Main thread only.
#include <cstdint>

#include "Files/Code/ScriptValue.h"

class CInstance;
class IBuffer;
class QXObjectBase;

// ---- Breakpoints ----

constexpr int kBreakpointSlots = 255;
constexpr uint32_t kBreakWord = 0xFFFF0000u;
// Takes a slot for the instruction word at `word`: nothing when a slot already holds it, when
// all slots are used, or when the address is not the first word of an instruction of a loaded
// (prepared) bytecode unit, since the address comes from the network and is never trusted.
// True when a slot holds it afterwards.
bool Breakpoint_Add(uint32_t* word);
void Breakpoint_Remove(uint32_t* word);
void Breakpoint_ClearAll();
// Writes the break word over every held instruction; RestoreAll writes the saved words back
// (last slot first).
void Breakpoint_ApplyAll();
void Breakpoint_RestoreAll();
// While a hold is taken (the debugger is served at a pause or between frames, a watch runs)
// ApplyAll writes nothing, so the code stays as the units hold it for whatever runs meanwhile.
// Holds nest; each Hold is ended by one Release.
void Breakpoint_Hold();
void Breakpoint_Release();
int Breakpoint_Count();
// The saved word of the slot holding the address (the instruction a break word replaced), 0
// when none holds it.
uint32_t Breakpoint_SavedWord(const uint32_t* word);

// ---- Blocks ----

// A string on the wire: u32 length including the terminator, the bytes and the zero; a null
// text goes as "<null>". Every block's texts use it.
void Debug_WriteText(IBuffer* buffer, const char* text);
// The value record: u32 kind word, then by kind: real and bool f64, string its text, array,
// pointer and object a u64 identity (the low 32 bits of the address, sign-extended; never
// dereferenced), int32 s32, int64 u64; nothing for other kinds.
void Debug_WriteValue(IBuffer* buffer, const ScriptValue* value);
// The range header, u32 size and u32 count; start comes back as the first element to send
// (-1 becomes 0; a negative count when start lies past the size: no elements go).
int32_t Debug_ClampRange(IBuffer* buffer, int32_t size, int32_t* start);
// A missing block (u32 0xFFFFFFFF) for an unknown handle, else the range header and the list's
// elements from start as value records.
void Debug_WriteDSList(IBuffer* buffer, int32_t handle, int32_t start);
// The same for a stack (elements counted from the top), a queue (from the head), a priority
// queue (per element its value record and its priority as f64, in storage order) and a map
// (per entry its key's and its value's records, in iteration order).
void Debug_WriteDSStack(IBuffer* buffer, int32_t handle, int32_t start);
void Debug_WriteDSQueue(IBuffer* buffer, int32_t handle, int32_t start);
void Debug_WriteDSPriority(IBuffer* buffer, int32_t handle, int32_t start);
void Debug_WriteDSMap(IBuffer* buffer, int32_t handle, int32_t start);
// Counted lists (u32 count, then the entries; only the u32 0 when the flag is off): every global
// slot that is not unset as {s32 slot, value record}, in slot order; the current room's
// instances as {u32 id, u32 object index}, in list order.
void Debug_WriteGlobals(IBuffer* buffer, bool flag);
void Debug_WriteInstanceList(IBuffer* buffer, bool flag);
// Counted lists of {s32 base id + slot, value record} over every slot that is not unset: the
// running execution's locals (base 200,000; only the u32 0 outside any execution or without
// locals), an instance's variables (base 100,000; slot-map storage order, or slot order for a
// slot array). The locals of another frame go through Debug_WriteObjectSlots.
void Debug_WriteLocals(IBuffer* buffer, bool flag, int32_t baseId);
void Debug_WriteInstanceVariables(IBuffer* buffer, CInstance* instance, bool flag, int32_t baseId);
void Debug_WriteObjectSlots(IBuffer* buffer, QXObjectBase* object, bool flag, int32_t baseId);
// Counted list of {name, value record} over the object's property map (bucket by bucket, each
// chain from its head); a key that is not a name goes as its number in decimal.
void Debug_WriteObjectProperties(IBuffer* buffer, QXObjectBase* object, bool flag);
// The instance block: 79 fixed fields (id, object, position and motion, sprite and image, the
// twelve alarms, path, start position, flags, depth, mask, bounding box (recomputed first when
// dirty), the sprite's size and origin scaled, the physics body's fields (zeros without a body),
// timeline), then its variables (base 100,000).
void Debug_WriteInstance(IBuffer* buffer, CInstance* instance);
// The call stack of the running execution: u32 the current argument count and their value
// records, then a counted list of its script calls from the newest: u64 identity of the
// caller's code words, u32 return offset, u32 ids of the saved self and other (0 for none), u32
// the caller's argument count and their records, the caller's locals (base 200,000). A missing
// block when the flag is off or outside any execution.
void Debug_WriteCallStack(IBuffer* buffer, bool flag);
// u32 0 when off; else u32 38, the 35 words of the wanted render states, u32 the draw colour
// (0xAARRGGBB), u32 the draw alpha byte, u32 1 while drawing is enabled (0 otherwise).
void Debug_WriteDrawState(IBuffer* buffer, bool flag);
// Flag bits of the state blocks.
enum : uint32_t {
  kDebugInstanceList = 1u << 0,
  kDebugDrawState = 1u << 1,
  kDebugSurfaces = 1u << 2,
  kDebugGlobals = 1u << 3,
  kDebugLocals = 1u << 4,
  kDebugSelf = 1u << 5,
  kDebugCallStack = 1u << 6,
};
// The interpreter's state: inside an execution u64 identity of the running code words, u32 the
// current instruction's offset, u32 ids of self and other (0 for none), the locals, u32 1 and
// self's instance block (or u32 0), the call stack; outside any execution u64 -1 alone. Then
// always the globals, the debugger's captured output, the container counts, the instance list,
// the drawing state, the surface ids and the pending error text.
void Debug_WriteVMState(IBuffer* buffer, uint32_t flags);
// Globals, container counts, instance list.
void Debug_WriteState(IBuffer* buffer, uint32_t flags);
// u32 numbers of lists, stacks, maps, queues, priority queues and grids (their handle tables'
// sizes), in this order.
void Debug_WriteDSCounts(IBuffer* buffer);
// u32 width, u32 height, u32 columns sent, then each sent column's cells from row 0 down; a
// negative column sends every column when the grid has at most 400 cells, else none.
void Debug_WriteDSGrid(IBuffer* buffer, int32_t handle, int32_t column);

// ---- Setters ----
// True when the element was stored (the old released, the new a counted copy); an unknown
// handle, an empty slot or a position outside the container gives false and changes nothing.
bool Debug_SetDSListValue(int32_t handle, int32_t position, const ScriptValue& value);
bool Debug_SetDSStackValue(int32_t handle, int32_t position, const ScriptValue& value);
bool Debug_SetDSPriorityValue(int32_t handle, int32_t position, const ScriptValue& value);
bool Debug_SetDSMapValue(int32_t handle, int32_t n, const ScriptValue& value);
bool Debug_SetDSQueueValue(int32_t handle, int32_t position, const ScriptValue& value);
bool Debug_SetDSGridValue(int32_t handle, int32_t x, int32_t y, const ScriptValue& value);
