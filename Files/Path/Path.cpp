/*
 * Turns a path's points into a chain of internal points that can be followed by a fraction of its
 * length, and keeps the paths in a table. Edits change the points or settings and then call
 * Recompute, which rebuilds the chain as straight lines or smoothed curves and sums its length and
 * travel time. GetPosition and Draw read only that derived chain, so it must be up to date before
 * they run. The Path_ functions load, add, copy and draw paths by table index.
 */
#include "Files/Path/Path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Graphics/Primitives.h"
#include "Files/Resource/RecordList.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/ResourceTable.h"
#include "Platform/MemoryManager.h"

namespace {

// The internal array grows to the needed count plus this many entries whenever it is full.
constexpr int32_t kInternalGrowth = 10;
// Segments whose squared length is at most this (4 pixels) are not split further.
constexpr float kSplitDistanceSquared = 16.0f;
constexpr int64_t kRecordHeaderBytes = 20;
constexpr int64_t kPointBytes = 12;
// A full point array grows by this many points.
constexpr int32_t kPointGrowth = 6;
// The transforms' centre starts from these bounds, so an empty path's centre is (0, 0).
constexpr float kCentreStartMin = 1e8f;
constexpr float kCentreStartMax = -1e8f;
// The rotation's angle conversion is single precision.
constexpr float kPi = 3.1415927f;
// One drawn vertex per this many pixels of length.
constexpr float kDrawVerticesPerPixel = 0.25f;
// The line strip of the drawing, without a texture.
constexpr int32_t kPrimitiveLineStrip = 3;
constexpr int32_t kNoTexture = -1;

// Speed is averaged along with the position, so it blends along a curve.
PathInternalPoint Mid(const PathInternalPoint& a, const PathInternalPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2, 0.0f};
}

float DistanceSquared(const PathInternalPoint& a, const PathInternalPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

PathInternalPoint FromPoint(const PathPoint& p) { return {p.x, p.y, p.speed, 0.0f}; }

ResourceTable<CPath> g_paths;

}  // namespace

// ---- CPath ----

CPath::CPath() = default;

CPath::~CPath() {
  MEM_FREE(m_points);
  MEM_FREE(m_internal);
}

// All checks come before the old points are freed, so a record that is cut short or has a negative
// count leaves the path as it was. Three points need 20 + 36 = 56 bytes.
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
  // The record's precision is limited like one set by a script: a depth beyond 8 only makes
  // the smoothing recurse further without changing the curve that can be seen.
  m_precision = std::clamp(precision, 0, kPathMaxPrecision);
  Recompute();
  return true;
}

void CPath::Assign(const CPath& other) {
  // Needed because the old points are freed before the copy is made; for the same path the source
  // would be gone.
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
    // Resize can move the array, so a reference into m_internal must not be kept across this call.
    m_internalCapacity = m_internalCount + kInternalGrowth;
    MemoryManager::Resize(&m_internal, int64_t{m_internalCapacity} * sizeof(PathInternalPoint), __FILE__, __LINE__);
  }
  m_internal[m_internalCount++] = {x, y, speed, 0.0f};
}

void CPath::ComputeStraight() {
  for (int32_t i = 0; i < m_count; ++i) AddInternal(m_points[i].x, m_points[i].y, m_points[i].speed);
  // A closed path repeats its first point at the end, so the way back counts in the length: three
  // points give four internal ones.
  if (m_closed && m_count > 0) AddInternal(m_points[0].x, m_points[0].y, m_points[0].speed);
}

// Emits the points of the quadratic curve from a to c with control point b, halving it while a
// half is longer than 4 pixels, at most depth levels deep.
void CPath::Subdivide(int depth, PathInternalPoint a, PathInternalPoint b, PathInternalPoint c) {
  // Recursion handles the first half and the next pass the second, so points come out in order
  // from a to c, without a and c themselves. At most 2^depth - 1 points result: 255 for depth 8,
  // none for depth 0.
  for (int passes = 0; passes < depth;) {
    // The curve's point at half its parameter, where the two halves meet; their control points are
    // Mid(a, b) and Mid(b, c). With a = 0, b = 8 and c = 4, m is 5.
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
  // An open path uses only its inner points as control points, so two points give a plain line. A
  // closed one uses each point once: with n = 4 the last pass takes points 3, 0 and 1.
  const int32_t last = m_closed ? n : n - 2;
  for (int32_t i = 1; i <= last; ++i) {
    const PathInternalPoint p = FromPoint(m_points[(i - 1) % n]);
    const PathInternalPoint c = FromPoint(m_points[i % n]);
    const PathInternalPoint q = FromPoint(m_points[(i + 1) % n]);
    // Each curve runs between the midpoints on either side of c, so neighbouring curves share an
    // end and join without a corner.
    Subdivide(m_precision, Mid(p, c), c, Mid(c, q));
  }
  if (m_closed) {
    // At precision 0 Subdivide emits nothing, so a closed path can have no first point to repeat.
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
    // The segment is covered at the mean speed of its ends, taken as a percentage: 40 pixels
    // between speeds 100 and 300 add 40 / 2 = 20.
    m_time += segment / ((a.speed + b.speed) * 0.5f / 100.0f);
  }
}

void CPath::Recompute() {
  // Only the count is reset; the array stays for reuse. Without this rebuild after an edit,
  // positions would still come from the old curve.
  m_internalCount = 0;
  if (m_kind == PATH_SMOOTH)
    ComputeSmooth();
  else
    ComputeStraight();
  ComputeLengthAndTime();
}

// ---- Edits ----

void CPath::ReservePoints(int32_t capacity) {
  if (capacity <= m_capacity) return;
  MemoryManager::Resize(&m_points, int64_t{capacity} * sizeof(PathPoint), __FILE__, __LINE__);
  m_capacity = capacity;
}

int32_t CPath::AddPoint(float x, float y, float speed) {
  InsertPoint(m_count, x, y, speed);
  return m_count - 1;
}

void CPath::InsertPoint(int32_t i, float x, float y, float speed) {
  // An i equal to m_count is allowed and appends, which is how AddPoint uses it.
  if (i < 0 || i > m_count) return;
  if (m_count >= m_capacity) ReservePoints(m_count + kPointGrowth);
  // The ranges overlap, hence memmove: inserting at 2 into 5 points moves points 2 to 4 up by one.
  std::memmove(m_points + i + 1, m_points + i, sizeof(PathPoint) * (m_count - i));
  m_points[i] = {x, y, speed};
  ++m_count;
  Recompute();
}

void CPath::ChangePoint(int32_t i, float x, float y, float speed) {
  if (i < 0 || i >= m_count) return;
  m_points[i] = {x, y, speed};
  Recompute();
}

void CPath::DeletePoint(int32_t i) {
  if (i < 0 || i >= m_count) return;
  std::memmove(m_points + i, m_points + i + 1, sizeof(PathPoint) * (m_count - i - 1));
  --m_count;
  Recompute();
}

void CPath::SetKind(int32_t kind) {
  m_kind = kind == PATH_SMOOTH ? PATH_SMOOTH : PATH_STRAIGHT;
  Recompute();
}

void CPath::SetClosed(bool closed) {
  m_closed = closed ? 1 : 0;
  Recompute();
}

void CPath::SetPrecision(int32_t precision) {
  m_precision = std::clamp(precision, 0, kPathMaxPrecision);
  Recompute();
}

// ---- Transforms ----

void CPath::Centre(float* cx, float* cy) const {
  // The result is the centre of the bounding box, not the mean of the points: x values 0, 0 and 10
  // give 5.
  float minX = kCentreStartMin;
  float minY = kCentreStartMin;
  float maxX = kCentreStartMax;
  float maxY = kCentreStartMax;
  for (int32_t i = 0; i < m_count; ++i) {
    minX = std::min(minX, m_points[i].x);
    maxX = std::max(maxX, m_points[i].x);
    minY = std::min(minY, m_points[i].y);
    maxY = std::max(maxY, m_points[i].y);
  }
  *cx = (minX + maxX) / 2;
  *cy = (minY + maxY) / 2;
}

void CPath::Reverse() {
  if (m_count >= 2) {
    for (int32_t i = 0; i <= (m_count - 1) / 2; ++i) std::swap(m_points[i], m_points[m_count - 1 - i]);
  }
  Recompute();
}

void CPath::Shift(float dx, float dy) {
  for (int32_t i = 0; i < m_count; ++i) {
    m_points[i].x += dx;
    m_points[i].y += dy;
  }
  Recompute();
}

void CPath::Mirror() {
  float cx;
  float cy;
  Centre(&cx, &cy);
  // Reflects about the centre taken before any point moved: with a centre of 5, x = 2 becomes 8.
  for (int32_t i = 0; i < m_count; ++i) m_points[i].x = 2 * cx - m_points[i].x;
  Recompute();
}

void CPath::Flip() {
  float cx;
  float cy;
  Centre(&cx, &cy);
  for (int32_t i = 0; i < m_count; ++i) m_points[i].y = 2 * cy - m_points[i].y;
  Recompute();
}

void CPath::Rotate(float degrees) {
  float cx;
  float cy;
  Centre(&cx, &cy);
  const float a = degrees * kPi / 180.0f;
  const float c = std::cos(a);
  const float s = std::sin(a);
  for (int32_t i = 0; i < m_count; ++i) {
    // Both offsets are read before either coordinate is written, since each result needs both. At
    // 90 degrees an offset of (10, 0) becomes about (0, -10).
    const float x = m_points[i].x - cx;
    const float y = m_points[i].y - cy;
    m_points[i].x = cx + x * c + y * s;
    m_points[i].y = cy + y * c - x * s;
  }
  Recompute();
}

void CPath::Rescale(float sx, float sy) {
  float cx;
  float cy;
  Centre(&cx, &cy);
  for (int32_t i = 0; i < m_count; ++i) {
    m_points[i].x = cx + (m_points[i].x - cx) * sx;
    m_points[i].y = cy + (m_points[i].y - cy) * sy;
  }
  Recompute();
}

void CPath::Append(const CPath* other) {
  if (other == nullptr || other->m_count == 0) return;
  // The other's points are read before this path's array can move: it may be this path.
  const int32_t added = other->m_count;
  // other->m_points is looked up after this resize, so appending a path to itself reads from the
  // array's new place; three points then become six.
  ReservePoints(m_count + added);
  std::memmove(m_points + m_count, other->m_points, sizeof(PathPoint) * added);
  m_count += added;
  Recompute();
}

// ---- Positions ----

PathPoint CPath::GetPosition(float t) const {
  if (m_internalCount == 0) return {0.0f, 0.0f, 100.0f};
  const PathInternalPoint& first = m_internal[0];
  if (m_internalCount == 1 || m_length == 0.0f || t <= 0.0f) return {first.x, first.y, first.speed};
  const PathInternalPoint& last = m_internal[m_internalCount - 1];
  if (t >= 1.0f) return {last.x, last.y, last.speed};
  const float d = m_length * t;
  // Finds the segment holding distance d, stopping at the last one so that i + 1 stays valid. With
  // lengths 0, 30 and 50 and t = 0.8, d is 40, i becomes 1 and f is 0.5.
  int32_t i = 0;
  while (i < m_internalCount - 2 && !(m_internal[i + 1].length > d)) ++i;
  const PathInternalPoint& a = m_internal[i];
  const PathInternalPoint& b = m_internal[i + 1];
  const float segment = b.length - a.length;
  if (segment == 0.0f) return {a.x, a.y, a.speed};
  const float f = (d - a.length) / segment;
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

void CPath::Draw(float x, float y, bool absolute) const {
  // In double, so an absurd length cannot overflow the count; vertices past the primitive's
  // queue would be dropped anyway, so the walk stops there.
  const double n = std::round(static_cast<double>(m_length) * kDrawVerticesPerPixel);
  // Below 2 pixels n rounds to 0 and nothing is drawn; the negated test also stops a NaN length.
  if (!(n >= 1.0)) return;
  const int32_t last = static_cast<int32_t>(std::min(n, static_cast<double>(kPrimitiveQueueVertices - 1)));
  float dx = 0.0f;
  float dy = 0.0f;
  // A relative drawing shifts the whole path so that its start lies at (x, y); an absolute one
  // ignores x and y.
  if (!absolute) {
    const PathPoint start = GetPosition(0.0f);
    dx = x - start.x;
    dy = y - start.y;
  }
  GR_Draw_PrimitiveBegin(kPrimitiveLineStrip, kNoTexture);
  for (int32_t k = 0; k <= last; ++k) {
    // Divides by the full n, not by last, so a path cut off by the limit keeps its vertex spacing.
    // Uncut, a length of 100 gives n = 25 and 26 vertices.
    const PathPoint p = GetPosition(static_cast<float>(k / n));
    GR_Draw_Vertex(p.x + dx, p.y + dy);
  }
  GR_Draw_PrimitiveEnd();
}

// ---- The path table ----

bool Path_Load(const CGameChunk& chunk) {
  return Resource_LoadRecordList(
      chunk, g_paths, RecordName::Copied,
      [](CPath& path, CRecordReader& reader, uint32_t at) { return path.LoadFromChunk(reader, at); });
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
  // Both paths are looked up after Path_Add, so no pointer is held while the table changes.
  Path_Data(index)->Assign(*Path_Data(source));
  return index;
}

bool Path_Assign(int32_t dest, int32_t source) {
  // dest may be an empty slot inside the table but not one past its end; a missing source fails
  // without a message.
  if (!Path_Exists(source) || dest < 0 || dest >= Path_Count()) return false;
  if (dest == source) {
    Error_Report("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  if (!Path_Exists(dest)) g_paths.Store(dest, new CPath(), nullptr);
  Path_Data(dest)->Assign(*Path_Data(source));
  return true;
}

void Path_Draw(int32_t index, float x, float y, bool absolute) {
  const CPath* const path = Path_Data(index);
  if (path == nullptr) {
    Error_Report("Trying to drawn non-existing path.", false);
    return;
  }
  path->Draw(x, y, absolute);
}
