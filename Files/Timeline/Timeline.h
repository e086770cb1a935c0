#pragma once
// Timelines: lists of moments, each a step (in game steps from the timeline's start) with one
// action: an event holding compiled code, or a script. This module holds the timeline record,
// its "TMLN" reader and the timeline table indexed by timeline number. Deleting a timeline
// empties its slot and never renumbers the others, so an instance's timeline index keeps naming
// the timeline it was given (or none). Moment edits and running moments come with the game
// world. Main thread only.
#include <cstdint>
#include <vector>

class CEvent;
class CGameChunk;
class CRecordReader;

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
int TimeLine_Find(const char* name);        // first existing slot with that exact name, or -1
CTimeLine* TimeLine_Data(int32_t index);    // null for an empty slot or outside the table
// A new empty timeline "__newtimeline<index>" at the end; returns its index.
int32_t TimeLine_Add();
// Destroys the timeline and releases its name when it is a copy (a name in the game data stays);
// the slot stays, empty. False for no timeline there.
bool TimeLine_Delete(int32_t index);
// The start-up step: prepares every timeline in index order with the current event object set
// to its index; false at the first failure.
bool TimeLine_Prepare();
