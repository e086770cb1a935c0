#include "Files/Path/Path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/ResourceTable.h"
#include "Platform/MemoryManager.h"

namespace {

// The internal array grows to the needed count plus this many entries whenever it is full.
constexpr int32_t kInternalGrowth = 10;
// Segments whose squared length is at most this (4 pixels) are not split further.
constexpr float kSplitDistanceSquared = 16.0f;
constexpr int64_t kRecordHeaderBytes = 20;
constexpr int64_t kPointBytes = 12;

PathInternalPoint Mid(const PathInternalPoint& a, const PathInternalPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2, 0.0f};
}

float DistanceSquared(const PathInternalPoint& a, const PathInternalPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

PathInternalPoint FromPoint(const PathPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

ResourceTable<CPath> g_paths;

// The chunk walk reads "PATH" here and empties the table before each walk and with the data.
const bool g_registered = [] {
  LoadGame_SetChunkReader("PATH", Path_Load);
  LoadGame_SetChunkTables("PATH", Path_FreeAll, Path_FreeAll);
  return true;
}();

}  // namespace

// ---- CPath ----

CPath::CPath() = default;

CPath::~CPath() {
  MEM_FREE(m_points);
  MEM_FREE(m_internal);
}

bool CPath::LoadFromChunk(CRecordReader& reader, int64_t at) {
  if (!reader.Has(at, kRecordHeaderBytes, "a path record")) return false;
  const int32_t kind = reader.I32(at + 4);
  const uint32_t closed = reader.U32(at + 8);
  const int32_t precision = reader.I32(at + 12);
  const int32_t count = reader.I32(at + 16);
  if (count < 0) return reader.Fail("a path record at offset %lld has %d points", static_cast<long long>(at), count);
  if (!reader.Has(at + kRecordHeaderBytes, kPointBytes * count, "a path's points")) return false;
  MEM_FREE(m_points);
  m_points = count > 0 ? static_cast<PathPoint*>(MEM_ALLOC(int64_t{count} * sizeof(PathPoint))) : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t pointAt = at + kRecordHeaderBytes + kPointBytes * i;
    m_points[i] = {reader.F32(pointAt), reader.F32(pointAt + 4), reader.F32(pointAt + 8)};
  }
  m_capacity = count;
  m_count = count;
  m_kind = kind;
  m_closed = closed != 0 ? 1 : 0;
  m_precision = precision;
  Recompute();
  return true;
}

void CPath::Assign(const CPath& other) {
  if (&other == this) return;
  m_kind = other.m_kind;
  m_closed = other.m_closed;
  m_precision = other.m_precision;
  MEM_FREE(m_points);
  m_points = nullptr;
  if (other.m_count > 0) {
    m_points = static_cast<PathPoint*>(MEM_ALLOC(int64_t{other.m_count} * sizeof(PathPoint)));
    std::memcpy(m_points, other.m_points, sizeof(PathPoint) * other.m_count);
  }
  m_capacity = m_count = other.m_count;
  Recompute();
}

void CPath::Clear() {
  MEM_FREE(m_points);
  MEM_FREE(m_internal);
  m_points = nullptr;
  m_internal = nullptr;
  m_capacity = m_count = 0;
  m_internalCapacity = m_internalCount = 0;
  Recompute();
}

PathPoint CPath::GetPoint(int32_t i) const { return i >= 0 && i < m_count ? m_points[i] : PathPoint{0, 0, 0}; }

PathInternalPoint CPath::GetInternalPoint(int32_t i) const {
  return i >= 0 && i < m_internalCount ? m_internal[i] : PathInternalPoint{0, 0, 0, 0};
}

void CPath::AddInternal(float x, float y, float speed) {
  if (m_internalCount >= m_internalCapacity) {
    m_internalCapacity = m_internalCount + kInternalGrowth;
    MemoryManager::Resize(&m_internal, int64_t{m_internalCapacity} * sizeof(PathInternalPoint), __FILE__, __LINE__);
  }
  m_internal[m_internalCount++] = {x, y, speed, 0.0f};
}

void CPath::ComputeStraight() {
  for (int32_t i = 0; i < m_count; ++i) AddInternal(m_points[i].x, m_points[i].y, m_points[i].speed);
  if (m_closed && m_count > 0) AddInternal(m_points[0].x, m_points[0].y, m_points[0].speed);
}

// Emits the points of the quadratic curve from a to c with control point b, halving it while a
// half is longer than 4 pixels, at most depth levels deep.
void CPath::Subdivide(int depth, PathInternalPoint a, PathInternalPoint b, PathInternalPoint c) {
  for (int passes = 0; passes < depth;) {
    const PathInternalPoint m = {(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4,
                                 (a.speed + 2 * b.speed + c.speed) / 4, 0.0f};
    if (DistanceSquared(a, b) > kSplitDistanceSquared) Subdivide(depth - passes - 1, a, Mid(a, b), m);
    AddInternal(m.x, m.y, m.speed);
    if (DistanceSquared(b, c) <= kSplitDistanceSquared) break;
    a = m;
    b = Mid(b, c);
    ++passes;
  }
}

void CPath::ComputeSmooth() {
  const int32_t n = m_count;
  if (n == 0) return;
  if (!m_closed) AddInternal(m_points[0].x, m_points[0].y, m_points[0].speed);
  const int32_t last = m_closed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) {
    const PathInternalPoint p = FromPoint(m_points[(i - 1) % n]);
    const PathInternalPoint c = FromPoint(m_points[i % n]);
    const PathInternalPoint q = FromPoint(m_points[(i + 1) % n]);
    Subdivide(m_precision, Mid(p, c), c, Mid(c, q));
  }
  if (m_closed) {
    if (m_internalCount > 0) {
      const PathInternalPoint first = m_internal[0];
      AddInternal(first.x, first.y, first.speed);
    }
  } else {
    AddInternal(m_points[n - 1].x, m_points[n - 1].y, m_points[n - 1].speed);
  }
}

void CPath::ComputeLengthAndTime() {
  m_length = 0.0f;
  m_time = 0.0f;
  if (m_internalCount == 0) return;
  m_internal[0].length = 0.0f;
  for (int32_t i = 1; i < m_internalCount; ++i) {
    const PathInternalPoint& a = m_internal[i - 1];
    PathInternalPoint& b = m_internal[i];
    const float segment = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    m_length += segment;
    b.length = m_length;
    m_time += segment / ((a.speed + b.speed) * 0.5f / 100.0f);
  }
}

void CPath::Recompute() {
  m_internalCount = 0;
  if (m_kind == PATH_SMOOTH) ComputeSmooth();
  else ComputeStraight();
  ComputeLengthAndTime();
}

// ---- The path table ----

bool Path_Load(const CGameChunk& chunk) {
  return Resource_LoadRecordList(chunk, g_paths, RecordName::Copied, [](CPath& path, CRecordReader& reader, uint32_t at) {
    return path.LoadFromChunk(reader, at);
  });
}

void Path_FreeAll() { g_paths.Clear(); }

int32_t Path_Count() { return g_paths.Count(); }
CPath* Path_Data(int32_t index) { return g_paths.Data(index); }
bool Path_Exists(int32_t index) { return g_paths.Exists(index); }
const char* Path_Name(int32_t index) { return g_paths.Name(index); }
int Path_Find(const char* name) { return g_paths.Find(name); }

int32_t Path_Add() {
  char name[32];
  std::snprintf(name, sizeof name, "__newpath%d", g_paths.Count());
  return g_paths.Append(new CPath(), name);
}

bool Path_Delete(int32_t index) { return g_paths.Delete(index); }

int32_t Path_Duplicate(int32_t source) {
  if (!Path_Exists(source)) return -1;
  const int32_t index = Path_Add();
  Path_Data(index)->Assign(*Path_Data(source));
  return index;
}

bool Path_Assign(int32_t dest, int32_t source) {
  if (!Path_Exists(source) || dest < 0 || dest >= Path_Count()) return false;
  if (dest == source) {
    Error_Report("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  if (!Path_Exists(dest)) g_paths.Store(dest, new CPath(), nullptr);
  Path_Data(dest)->Assign(*Path_Data(source));
  return true;
}
