#pragma once
// Timelines: lists of moments, each a step (in game steps from the timeline's start) with one
// action: an event holding compiled code, or a script. This module holds the timeline record,
// its "TMLN" reader and the timeline table indexed by timeline number. Deleting a timeline
// empties its slot and never renumbers the others, so an instance's timeline index keeps naming
// the timeline it was given (or none). Scripts add, replace and remove moments; the timeline pass
// runs a moment on an instance through TimeLine_PerformMoment. Main thread only.
#include <cstdint>
#include <vector>

class CEvent;
class CGameChunk;
class CInstance;
class CRecordReader;
struct ScriptValue;

class CTimeLine {
 public:
  CTimeLine();
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  // An entry is an owned CEvent pointer (lowest bit 0) or a script reference 2 * script + 1.
  static bool IsScriptEntry(uintptr_t entry) { return (entry & 1) != 0; }
  static uintptr_t ScriptEntry(int32_t script) { return 2 * static_cast<uintptr_t>(script) + 1; }

  // Reads the "TMLN" record at container offset at: n moments {i32 step, u32 offset of the
  // moment's action list}. False (after the chunk's error) for a record that does not fit.
  bool LoadFromChunk(CRecordReader& reader, int64_t at);
  // Drops script references, destroys every event, empties both lists.
  void Clear();
  int32_t GetCount() const { return static_cast<int32_t>(m_steps.size()); }
  // Entry i, 0 outside 0..count-1.
  uintptr_t GetEvent(int32_t i) const;
  // The step of moment i, 0 outside 0..count-1.
  int32_t GetTime(int32_t i) const;
  // The start-up check: every moment's event is prepared with the current event type 100000 and
  // number its step; the first false ends with false.
  bool Prepare();

  // The index of the moment at exactly this step, or -1.
  int32_t FindMoment(int32_t step) const;
  // The first index i with position <= steps[i]; the count when position is past the last step
  // (0 for an empty timeline).
  int32_t FirstMomentAtOrAfter(double position) const;
  // The last index i with steps[i] <= position; -1 for an empty timeline or a position before the
  // first step.
  int32_t LastMomentAtOrBefore(double position) const;
  // A new moment running the script, kept in step order; nothing when the step has a moment.
  void AddMoment(int32_t step, int32_t script);
  // The moment at exactly this step runs the script from now on (its event is destroyed);
  // nothing when there is no such moment.
  void SetMomentScript(int32_t step, int32_t script);
  // Removes the moment at exactly this step (its event destroyed); later moments move down.
  void DeleteMoment(int32_t step);

  CTimeLine* m_self;  // the timeline itself

 private:
  std::vector<uintptr_t> m_entries;
  std::vector<int32_t> m_steps;  // ascending, parallel to the entries
};

// ---- The timeline table ----

// Destroys every timeline and name and starts an empty table (before every chunk walk).
void TimeLine_Init();
// The "TMLN" reader: payload {u32 count, count u32 record offsets (0: empty slot)}; names point
// into the game data. False after the chunk's error for a malformed chunk.
bool TimeLine_Load(const CGameChunk& chunk);
// Destroys every timeline and name (shutdown).
void TimeLine_FreeAll();
// Slots, empty ones included.
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
const char* TimeLine_Name(int32_t index);  // "<undefined>" for no timeline
int TimeLine_Find(const char* name);       // first existing slot with that exact name, or -1
CTimeLine* TimeLine_Data(int32_t index);   // null for an empty slot or outside the table
// A new empty timeline "__newtimeline<index>" at the end; returns its index.
int32_t TimeLine_Add();
// Destroys the timeline and releases its name when it is a copy (a name in the game data stays);
// the slot stays, empty. False for no timeline there.
bool TimeLine_Delete(int32_t index);
// The start-up step: prepares every timeline in index order with the current event object set
// to its index; false at the first failure.
bool TimeLine_Prepare();

// Runs moment `moment` of the timeline on self and other with event_object, event_type and
// event_number set to the timeline's index, 100000 and the moment's step (restored afterwards):
// a script moment runs its script with no arguments, an event moment its event. Nothing while a
// room change is pending, or for a timeline, moment or entry that does not exist. A moment may
// edit, clear or delete its own timeline: events taken out while moments run are destroyed when
// the outermost moment has returned.
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// The bodies of the timeline built-ins whose behaviour is the timeline's own (their place in the
// built-in table is the registrar's):
// timeline_moment_add_script (timeline, step, script): adds or replaces; nothing for no timeline.
void F_TimelineMomentAddScript(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// timeline_moment_add: deprecated; says so on the main console.
void F_TimelineMomentAdd(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// timeline_moment_clear (timeline, step) and timeline_clear (timeline).
void F_TimelineMomentClear(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_TimelineClear(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// timeline_size and timeline_max_moment (timeline): -1 for a timeline that does not exist.
void F_TimelineSize(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_TimelineMaxMoment(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
