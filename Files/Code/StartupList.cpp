/*
 * Keeps one fixed array of slots, indexed by the enum, each pairing an init with a teardown. The
 * core's own table is copied in first, and registrations may take only slots that are still empty;
 * once a run begins, the array is closed to changes. The run walks upward calling inits and marks
 * each slot started, and the teardown walks downward over the marked slots, so what is built early
 * outlives what is built on top of it. Finishing the teardown reopens the list for another run.
 */
#include "Files/Code/StartupList.h"

#include <cstdlib>

#include "Files/Code/Instance.h"
#include "Files/Code/Random.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Platform/AllocationLog.h"
#include "Platform/MemoryManager.h"

// Indexed by the slot's enum value, so the order must match the enum's; the assertion below checks
// only the count, and two swapped names would still compile.
const char* const kStartupSlotNames[] = {
    "new handler",
    "global variables",
    "runner log",
    "message console",
    "room slots",
    "frame timing",
    "rooms",
    "room names",
    "room order",
    "allocation log names",
    "sprite names",
    "audio voices",
    "audio emitters",
    "sound assets",
    "sound asset names",
    "audio records",
    "next sound id",
    "buffer sounds",
    "play queues",
    "streams",
    "ogg player",
    "audio recorders",
    "recorder names",
    "legacy sounds",
    "legacy sound names",
    "instance ids",
    "gc object table",
    "camera manager",
    "gpu state",
    "sound hardware",
    "layer pools",
    "changed objects",
    "changed depths",
    "activations",
    "persistent carry",
    "external functions",
    "random seed",
    "surfaces",
    "high-score font",
    "high-score caption",
    "high-score default name",
    "high-score close hint",
    "texture stages",
    "view volume",
    "physics table",
    "physics table 2",
};
static_assert(sizeof(kStartupSlotNames) / sizeof(kStartupSlotNames[0]) == static_cast<size_t>(StartupSlot::Count));

namespace {

struct StartupEntry {
  StartupSlot slot;
  StartupFunction init;
  StartupFunction teardown;
};

// The entries of the script runtime core, in slot order. The modules above the core fill their
// own slots with Startup_Register from their static initialisers, so that the core never
// reaches up to them. The two consoles need no entry: they are constant-initialised and live
// until the process ends, so exit handlers can still log.
constexpr StartupEntry kEngineEntries[] = {
    {StartupSlot::NewHandler, InstallNewHandler, MemoryManager::Shutdown},
    {StartupSlot::GlobalVariables, nullptr, Code_Variable_Clear},
    {StartupSlot::AllocationLogNames, AllocationLog_StartupNames, AllocationLog_ShutdownNames},
    {StartupSlot::InstanceIds, Instance_StartupIdTable, Instance_FreeIdTable},
    {StartupSlot::GCObjectTable, GCObjectTable_Startup, nullptr},
    {StartupSlot::RandomSeed, Random_Init, nullptr},
};

constexpr int kSlotCount = static_cast<int>(StartupSlot::Count);

struct Slot {
  StartupFunction init = nullptr;
  StartupFunction teardown = nullptr;
  bool registered = false;  // filled by Startup_Register rather than by the table
  bool started = false;
};

// Constant-initialised: modules may register from their own static initialisers.
constinit Slot g_slots[kSlotCount] = {};
constinit bool g_tableLoaded = false;
constinit bool g_hasRun = false;
// Stays true across a teardown, so a second run does not add a second exit handler.
constinit bool g_exitHookSet = false;

// Loads on first use, because registrations from other static initialisers can arrive before a
// run; loading only once keeps the table from being written over later changes.
void LoadTable() {
  if (g_tableLoaded) return;
  g_tableLoaded = true;
  for (const StartupEntry& entry : kEngineEntries) {
    Slot& slot = g_slots[static_cast<int>(entry.slot)];
    slot.init = entry.init;
    slot.teardown = entry.teardown;
  }
}

bool IsFilled(const Slot& slot) { return slot.init || slot.teardown; }

}  // namespace

bool Startup_Register(StartupSlot slot, StartupFunction init, StartupFunction teardown) {
  const int index = static_cast<int>(slot);
  if (index < 0 || index >= kSlotCount || g_hasRun || (!init && !teardown)) return false;
  // The core's entries go in first, so a registration for one of their slots finds it filled and
  // is refused.
  LoadTable();
  Slot& target = g_slots[index];
  if (IsFilled(target)) return false;
  target.init = init;
  target.teardown = teardown;
  target.registered = true;
  return true;
}

bool Startup_Unregister(StartupSlot slot) {
  const int index = static_cast<int>(slot);
  if (index < 0 || index >= kSlotCount || g_hasRun || !g_slots[index].registered) return false;
  g_slots[index] = Slot{};
  return true;
}

void Startup_Run() {
  if (g_hasRun) return;
  LoadTable();
  // Set before the first init, so an init that tries to register a slot is refused and one that
  // calls Startup_Run returns at once.
  g_hasRun = true;
  for (Slot& slot : g_slots) {
    if (!IsFilled(slot)) continue;
    if (slot.init) slot.init();
    slot.started = true;
  }
  if (!g_exitHookSet) {
    g_exitHookSet = true;
    // Exit handlers run in reverse order of registration, so hooking in after the inits puts this
    // teardown ahead of handlers the inits added.
    std::atexit(Startup_Teardown);
  }
}

void Startup_Teardown() {
  if (!g_hasRun) return;
  for (int i = kSlotCount - 1; i >= 0; --i) {
    Slot& slot = g_slots[i];
    if (!slot.started) continue;
    // Cleared before the call, so a nested teardown does not call the same function twice.
    slot.started = false;
    if (slot.teardown) slot.teardown();
  }
  g_hasRun = false;
}

bool Startup_HasRun() { return g_hasRun; }

bool Startup_IsFilled(StartupSlot slot) {
  const int index = static_cast<int>(slot);
  if (index < 0 || index >= kSlotCount) return false;
  LoadTable();
  return IsFilled(g_slots[index]);
}

const char* Startup_SlotName(StartupSlot slot) {
  const int index = static_cast<int>(slot);
  return index >= 0 && index < kSlotCount ? kStartupSlotNames[index] : "?";
}
