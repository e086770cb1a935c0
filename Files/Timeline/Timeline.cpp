/*
 * Keeps timelines in a table indexed by number, each as two parallel lists of steps and tagged
 * entries, and runs their moments on instances. Entries arrive from the chunk reader as owned
 * events or from the script built-ins as script references. Moments are found by binary search, so
 * the steps have to stay ascending. Running a moment may change the very timeline it came from, so
 * every removal goes through one release function that delays destroying events until the
 * outermost moment has returned.
 */
#include "Files/Timeline/Timeline.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Object/Object.h"
#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/ResourceTable.h"
#include "Files/Script/Script.h"

namespace {

// One moment in the record: a 4-byte step, then a 4-byte event offset. The 64-bit type keeps the
// product with a large count from overflowing 32 bits.
constexpr int64_t kMomentBytes = 8;

ResourceTable<CTimeLine> g_timelines;

// Moments running now, and the events taken out of timelines while they ran: a moment may clear
// or edit its own timeline, so its event (and code) must outlive the edit until it returns.
int g_momentDepth = 0;
// Filled only while g_momentDepth is above 0 and emptied when it returns to 0.
std::vector<CEvent*> g_retiredEvents;

// Destroys an entry's event, or keeps it for later while a moment runs.
void ReleaseEntry(uintptr_t entry) {
  // Neither an empty entry nor a script reference owns anything, and a script reference must not
  // be cast to a pointer.
  if (entry == 0 || CTimeLine::IsScriptEntry(entry)) return;
  CEvent* const event = reinterpret_cast<CEvent*>(entry);
  if (g_momentDepth > 0)
    g_retiredEvents.push_back(event);
  else
    delete event;
}

}  // namespace

// ---- CTimeLine ----

CTimeLine::CTimeLine() : m_self(this) {}

// Goes through Clear, so a timeline destroyed by its own running moment still leaves that moment's
// event alive.
CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
  for (const uintptr_t entry : m_entries) ReleaseEntry(entry);
  m_entries.clear();
  m_steps.clear();
}

// On failure the moments read so far stay in the lists and the rest keep entry 0, so Clear or the
// destructor can still release them all.
bool CTimeLine::LoadFromChunk(CRecordReader& reader, int64_t at) {
  Clear();
  if (!reader.Has(at, 8, "a timeline record")) return false;
  const int32_t count = reader.I32(at + 4);
  if (count < 0)
    return reader.Fail("a timeline record at offset %lld has %d moments", static_cast<long long>(at), count);
  if (!reader.Has(at + 8, kMomentBytes * count, "a timeline's moments")) return false;
  m_entries.assign(static_cast<size_t>(count), 0);
  m_steps.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    m_steps[static_cast<size_t>(i)] = reader.I32(at + 8 + kMomentBytes * i);
    // The moments start 8 bytes into the record, so moment 2 has its step at at + 24 and its event
    // offset at at + 28.
    const uint32_t eventAt = reader.U32(at + 12 + kMomentBytes * i);
    // A moment without an event record keeps entry 0, which runs nothing.
    if (eventAt == 0) continue;
    // Owned here until loading succeeds, so a failed load destroys the half-read event.
    auto event = std::make_unique<CEvent>();
    char owner[160];
    const char* const name = reader.TextAt(at);
    std::snprintf(owner, sizeof owner, "timeline %s, moment %d", name ? name : "", i);
    if (!event->LoadFromChunk(reader, eventAt, owner)) return false;
    m_entries[static_cast<size_t>(i)] = reinterpret_cast<uintptr_t>(event.release());
  }
  return true;
}

// 0 also stands for a moment without an event, so callers can treat both cases as nothing to run.
uintptr_t CTimeLine::GetEvent(int32_t i) const {
  return i >= 0 && i < GetCount() ? m_entries[static_cast<size_t>(i)] : 0;
}

int32_t CTimeLine::GetTime(int32_t i) const { return i >= 0 && i < GetCount() ? m_steps[static_cast<size_t>(i)] : 0; }

// Sets only the type and number of the current event; TimeLine_Prepare sets the object index
// before calling. Neither restores the old values.
bool CTimeLine::Prepare() {
  g_CurrentEvent.type = kEventTypeTimeline;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    g_CurrentEvent.number = m_steps[i];
    const uintptr_t entry = m_entries[i];
    if (entry != 0 && !IsScriptEntry(entry) && !reinterpret_cast<CEvent*>(entry)->Prepare()) return false;
  }
  return true;
}

// Needs ascending steps. With steps 0, 30, 60, step 30 gives 1 and step 31 gives -1.
int32_t CTimeLine::FindMoment(int32_t step) const {
  const auto found = std::lower_bound(m_steps.begin(), m_steps.end(), step);
  return found != m_steps.end() && *found == step ? static_cast<int32_t>(found - m_steps.begin()) : -1;
}

// With steps 0, 30, 60, position 30 gives 1, 30.5 gives 2 and 61 gives 3, which is the count and
// not a valid index.
int32_t CTimeLine::FirstMomentAtOrAfter(double position) const {
  const auto found =
      std::find_if(m_steps.begin(), m_steps.end(), [position](int32_t step) { return position <= step; });
  return static_cast<int32_t>(found - m_steps.begin());
}

// With steps 0, 30, 60, position 30.5 gives 1 and 60 or more gives 2.
int32_t CTimeLine::LastMomentAtOrBefore(double position) const {
  int32_t last = -1;
  for (size_t i = 0; i < m_steps.size() && m_steps[i] <= position; ++i) last = static_cast<int32_t>(i);
  return last;
}

void CTimeLine::AddMoment(int32_t step, int32_t script) {
  if (FindMoment(step) >= 0) return;
  const auto at = std::lower_bound(m_steps.begin(), m_steps.end(), step);
  // Taken before the insert, which invalidates the iterator; the same index then keeps the entries
  // parallel to the steps.
  const ptrdiff_t index = at - m_steps.begin();
  m_steps.insert(at, step);
  m_entries.insert(m_entries.begin() + index, ScriptEntry(script));
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
  const int32_t i = FindMoment(step);
  if (i < 0) return;
  uintptr_t& entry = m_entries[static_cast<size_t>(i)];
  // Must come before the overwrite, which would lose the only pointer to an owned event.
  ReleaseEntry(entry);
  entry = ScriptEntry(script);
}

void CTimeLine::DeleteMoment(int32_t step) {
  if (m_steps.empty()) return;
  // The first step at or after the one asked for (the last moment when none is); only an exact
  // match goes.
  size_t i = 0;
  while (i + 1 < m_steps.size() && m_steps[i] < step) ++i;
  // The loop stops at the last moment even when its step is too small or too large, so equality is
  // checked here.
  if (m_steps[i] != step) return;
  ReleaseEntry(m_entries[i]);
  m_entries.erase(m_entries.begin() + static_cast<ptrdiff_t>(i));
  m_steps.erase(m_steps.begin() + static_cast<ptrdiff_t>(i));
}

// ---- Running a moment ----

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment) {
  if (NewRoom != kNewRoomNone) return;
  const CTimeLine* const data = TimeLine_Data(timeline);
  if (data == nullptr || moment < 0 || moment >= data->GetCount()) return;
  // Entry and step are copied out before anything runs, because the moment may delete the timeline
  // and data must not be used afterwards.
  const uintptr_t entry = data->GetEvent(moment);
  if (entry == 0) return;
  const CurrentEvent saved = g_CurrentEvent;
  g_CurrentEvent.objectIndex = timeline;
  g_CurrentEvent.type = kEventTypeTimeline;
  g_CurrentEvent.number = data->GetTime(moment);
  ++g_momentDepth;
  if (CTimeLine::IsScriptEntry(entry)) {
    ScriptValue result;
    result.kind = VALUE_UNDEFINED;
    result.flags = 0;
    result.i64 = 0;
    // The shift undoes ScriptEntry: script 5 is stored as 11, and 11 >> 1 is 5.
    Script_Run(static_cast<int>(entry >> 1), self, other, 0, &result, nullptr);
    ScriptValue_FreeToUndefined(&result);
  } else {
    reinterpret_cast<CEvent*>(entry)->Execute(self, other);
  }
  --g_momentDepth;
  // Only the three fields set above are put back.
  g_CurrentEvent.objectIndex = saved.objectIndex;
  g_CurrentEvent.type = saved.type;
  g_CurrentEvent.number = saved.number;
  if (g_momentDepth == 0) {
    std::vector<CEvent*> retired;
    // Swapped out first, so the shared list is already empty while the events are being destroyed.
    retired.swap(g_retiredEvents);
    for (CEvent* const event : retired) delete event;
  }
}

// ---- The timeline table ----

void TimeLine_Init() { g_timelines.Clear(); }

bool TimeLine_Load(const CGameChunk& chunk) {
  // Names stay in the game data, which outlives the table.
  return Resource_LoadRecordList(
      chunk, g_timelines, RecordName::InTheData,
      [](CTimeLine& timeline, CRecordReader& reader, uint32_t at) { return timeline.LoadFromChunk(reader, at); });
}

void TimeLine_FreeAll() { g_timelines.Clear(); }

int32_t TimeLine_Count() { return g_timelines.Count(); }
bool TimeLine_Exists(int32_t index) { return g_timelines.Exists(index); }
const char* TimeLine_Name(int32_t index) { return g_timelines.Name(index); }
int TimeLine_Find(const char* name) { return g_timelines.Find(name); }
CTimeLine* TimeLine_Data(int32_t index) { return g_timelines.Data(index); }

int32_t TimeLine_Add() {
  char name[32];
  // The count before appending is the new slot's index, empty slots included: a table of 3 slots
  // gets "__newtimeline3".
  std::snprintf(name, sizeof name, "__newtimeline%d", g_timelines.Count());
  return g_timelines.Append(new CTimeLine(), name);
}

bool TimeLine_Delete(int32_t index) { return g_timelines.Delete(index); }

bool TimeLine_Prepare() {
  for (int32_t i = 0; i < g_timelines.Count(); ++i) {
    CTimeLine* const timeline = g_timelines.Data(i);
    // Empty slots are skipped and do not fail the check.
    if (timeline == nullptr) continue;
    g_CurrentEvent.objectIndex = i;
    if (!timeline->Prepare()) return false;
  }
  return true;
}

// ---- Built-ins ----

void F_TimelineMomentAddScript(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CTimeLine* const timeline = TimeLine_Data(Arg_GetInt32(args, 0));
  if (timeline == nullptr) return;
  const int32_t step = Arg_GetInt32(args, 1);
  const int32_t script = Arg_GetInt32(args, 2);
  // The choice matters: AddMoment ignores a step already taken, and SetMomentScript ignores one
  // that is missing.
  if (timeline->FindMoment(step) < 0)
    timeline->AddMoment(step, script);
  else
    timeline->SetMomentScript(step, script);
}

void F_TimelineMomentAdd(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  g_RunnerLog->Output("timeline_moment_add :: deprecated function\n");
}

void F_TimelineMomentClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CTimeLine* const timeline = TimeLine_Data(Arg_GetInt32(args, 0));
  if (timeline != nullptr) timeline->DeleteMoment(Arg_GetInt32(args, 1));
}

void F_TimelineClear(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CTimeLine* const timeline = TimeLine_Data(Arg_GetInt32(args, 0));
  if (timeline != nullptr) timeline->Clear();
}

void F_TimelineSize(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const CTimeLine* const timeline = TimeLine_Data(Arg_GetInt32(args, 0));
  // An empty timeline gives 0, which tells it apart from a missing one.
  ScriptValue_SetReal(&result, timeline != nullptr ? timeline->GetCount() : -1);
}

void F_TimelineMaxMoment(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const CTimeLine* const timeline = TimeLine_Data(Arg_GetInt32(args, 0));
  // For an empty timeline this asks for moment -1, which GetTime answers with 0. Otherwise the
  // last step is the largest because the steps ascend.
  ScriptValue_SetReal(&result, timeline != nullptr ? timeline->GetTime(timeline->GetCount() - 1) : -1);
}
