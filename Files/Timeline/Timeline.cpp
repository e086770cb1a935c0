#include "Files/Timeline/Timeline.h"

#include <cstdio>
#include <memory>

#include "Files/Object/Object.h"
#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/ResourceTable.h"

namespace {

constexpr int64_t kMomentBytes = 8;

ResourceTable<CTimeLine> g_timelines;

const bool g_registered = [] {
  LoadGame_SetChunkReader("TMLN", TimeLine_Load);
  LoadGame_SetChunkTables("TMLN", TimeLine_Init, TimeLine_FreeAll);
  return true;
}();

}  // namespace

// ---- CTimeLine ----

CTimeLine::CTimeLine() : m_self(this) {}

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
  for (const uintptr_t entry : m_entries) {
    if (entry != 0 && !IsScriptEntry(entry)) delete reinterpret_cast<CEvent*>(entry);
  }
  m_entries.clear();
  m_steps.clear();
}

bool CTimeLine::LoadFromChunk(CRecordReader& reader, int64_t at) {
  Clear();
  if (!reader.Has(at, 8, "a timeline record")) return false;
  const int32_t count = reader.I32(at + 4);
  if (count < 0) return reader.Fail("a timeline record at offset %lld has %d moments", static_cast<long long>(at), count);
  if (!reader.Has(at + 8, kMomentBytes * count, "a timeline's moments")) return false;
  m_entries.assign(static_cast<size_t>(count), 0);
  m_steps.assign(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    m_steps[static_cast<size_t>(i)] = reader.I32(at + 8 + kMomentBytes * i);
    const uint32_t eventAt = reader.U32(at + 12 + kMomentBytes * i);
    // A moment without an event record keeps entry 0, which runs nothing.
    if (eventAt == 0) continue;
    auto event = std::make_unique<CEvent>();
    if (!event->LoadFromChunk(reader, eventAt)) return false;
    m_entries[static_cast<size_t>(i)] = reinterpret_cast<uintptr_t>(event.release());
  }
  return true;
}

uintptr_t CTimeLine::GetEvent(int32_t i) const {
  return i >= 0 && i < GetCount() ? m_entries[static_cast<size_t>(i)] : 0;
}

int32_t CTimeLine::GetTime(int32_t i) const { return i >= 0 && i < GetCount() ? m_steps[static_cast<size_t>(i)] : 0; }

bool CTimeLine::Prepare() {
  g_CurrentEvent.type = kEventTypeTimeline;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    g_CurrentEvent.number = m_steps[i];
    const uintptr_t entry = m_entries[i];
    if (entry != 0 && !IsScriptEntry(entry) && !reinterpret_cast<CEvent*>(entry)->Prepare()) return false;
  }
  return true;
}

// ---- The timeline table ----

void TimeLine_Init() { g_timelines.Clear(); }

bool TimeLine_Load(const CGameChunk& chunk) {
  // Names stay in the game data, which outlives the table.
  return Resource_LoadRecordList(chunk, g_timelines, RecordName::InTheData,
                                 [](CTimeLine& timeline, CRecordReader& reader, uint32_t at) {
                                   return timeline.LoadFromChunk(reader, at);
                                 });
}

void TimeLine_FreeAll() { g_timelines.Clear(); }

int32_t TimeLine_Count() { return g_timelines.Count(); }
bool TimeLine_Exists(int32_t index) { return g_timelines.Exists(index); }
const char* TimeLine_Name(int32_t index) { return g_timelines.Name(index); }
int TimeLine_Find(const char* name) { return g_timelines.Find(name); }
CTimeLine* TimeLine_Data(int32_t index) { return g_timelines.Data(index); }

int32_t TimeLine_Add() {
  char name[32];
  std::snprintf(name, sizeof name, "__newtimeline%d", g_timelines.Count());
  return g_timelines.Append(new CTimeLine(), name);
}

bool TimeLine_Delete(int32_t index) { return g_timelines.Delete(index); }

bool TimeLine_Prepare() {
  for (int32_t i = 0; i < g_timelines.Count(); ++i) {
    CTimeLine* const timeline = g_timelines.Data(i);
    if (timeline == nullptr) continue;
    g_CurrentEvent.objectIndex = i;
    if (!timeline->Prepare()) return false;
  }
  return true;
}
