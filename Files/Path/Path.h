#pragma once
// Paths: sequences of points, each with a speed in percent, that instances follow; the curve
// actually followed (the internal points, straight or smoothed) is recomputed from the points on
// every change, with its length and time. This module holds the path record, its "PATH" reader
// and the path table indexed by path number (stable slots: deleted slots stay empty), the edits
// and transforms that scripts, motion planning and grids make, the position at a fraction of the
// length that path following reads, and the drawing of the curve. Main thread only.
#include <cstdint>

class CGameChunk;
class CRecordReader;

enum PathKind : int32_t { PATH_STRAIGHT = 0, PATH_SMOOTH = 1, PATH_KIND_COUNT };
inline constexpr const char* kPathKindNames[] = {"straight", "smooth"};
static_assert(sizeof(kPathKindNames) / sizeof(kPathKindNames[0]) == PATH_KIND_COUNT);

// Subdivision depth of smooth paths.
constexpr int32_t kPathMaxPrecision = 8;
constexpr int32_t kPathDefaultPrecision = 4;

struct PathPoint {
  float x;
  float y;
  float speed;  // percent of the instance's own path speed
};

struct PathInternalPoint {
  float x;
  float y;
  float speed;
  float length;  // cumulative length from the first internal point
};

class CPath {
 public:
  // No points, straight, closed, precision 4.
  CPath();
  ~CPath();
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // Reads the "PATH" record at container offset at (kind, closed, precision, the points) and
  // recomputes. False (after the chunk's error) for a record that does not fit the data.
  bool LoadFromChunk(CRecordReader& reader, int64_t at);
  // Copies kind, closed, precision and the points of other; recomputes.
  void Assign(const CPath& other);
  // Releases both point arrays; recomputes (an empty curve).
  void Clear();

  // ---- Edits (each recomputes; an index outside its range makes the edit do nothing) ----
  // Appends a point; returns its index.
  int32_t AddPoint(float x, float y, float speed);
  // Inserts before point i (0 <= i <= count; count appends); the array grows by 6 when full.
  void InsertPoint(int32_t i, float x, float y, float speed);
  // Replaces point i (0 <= i < count).
  void ChangePoint(int32_t i, float x, float y, float speed);
  // Removes point i (0 <= i < count); later points move down one.
  void DeletePoint(int32_t i);
  // 0 straight or 1 smooth; any other value is taken as straight.
  void SetKind(int32_t kind);
  void SetClosed(bool closed);
  // Limited to 0..8.
  void SetPrecision(int32_t precision);

  // ---- Transforms about the centre of the points' bounding box (each recomputes) ----
  // The points in reverse order (paths of 2 or more points).
  void Reverse();
  void Shift(float dx, float dy);
  // x (Mirror) or y (Flip) reflected about the centre.
  void Mirror();
  void Flip();
  // Every point rotated by degrees (counter-clockwise on screen) about the centre.
  void Rotate(float degrees);
  // Every point's offset from the centre multiplied by (sx, sy).
  void Rescale(float sx, float sy);
  // Adds the other path's points after this path's (nothing for null or an empty path; a path
  // may be appended to itself).
  void Append(const CPath* other);

  // ---- Positions along the curve ----
  // x, y and speed at fraction t of the length (t below 0 gives the start, above 1 the end);
  // (0, 0, 100) for an empty curve.
  PathPoint GetPosition(float t) const;
  float XPosition(float t) const { return GetPosition(t).x; }
  float YPosition(float t) const { return GetPosition(t).y; }
  float SpeedPosition(float t) const { return GetPosition(t).speed; }

  // Draws the curve as one line strip in the current draw colour: with absolute false its start
  // is placed at (x, y), with absolute true it is drawn where it lies. One vertex per 4 pixels of
  // length; nothing for a curve shorter than 2 pixels.
  void Draw(float x, float y, bool absolute) const;

  int32_t GetCount() const { return m_count; }
  int32_t GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed != 0; }
  int32_t GetPrecision() const { return m_precision; }
  float GetLength() const { return m_length; }
  float GetTime() const { return m_time; }
  int32_t GetInternalCount() const { return m_internalCount; }
  // Point i, or {0, 0, 0} outside 0..count-1.
  PathPoint GetPoint(int32_t i) const;
  // Internal point i, or all zeros outside 0..internal count-1.
  PathInternalPoint GetInternalPoint(int32_t i) const;

 private:
  void Recompute();
  void ComputeStraight();
  void ComputeSmooth();
  void Subdivide(int depth, PathInternalPoint a, PathInternalPoint b, PathInternalPoint c);
  void AddInternal(float x, float y, float speed);
  void ComputeLengthAndTime();
  void ReservePoints(int32_t capacity);
  void Centre(float* cx, float* cy) const;

  int32_t m_capacity = 0;
  PathPoint* m_points = nullptr;  // memory-manager block
  int32_t m_internalCapacity = 0;
  PathInternalPoint* m_internal = nullptr;  // memory-manager block
  int32_t m_count = 0;
  int32_t m_kind = PATH_STRAIGHT;
  uint8_t m_closed = 1;
  int32_t m_precision = kPathDefaultPrecision;
  int32_t m_internalCount = 0;
  float m_length = 0.0f;
  float m_time = 0.0f;
};

// ---- The path table ----

// The "PATH" reader: payload {u32 count, count u32 record offsets (0: empty slot)}. False after
// the chunk's error for a malformed chunk (what was read stays in the table).
bool Path_Load(const CGameChunk& chunk);
// Destroys every path and empties the table (before every chunk walk and at shutdown).
void Path_FreeAll();
// Slots, empty ones included.
int32_t Path_Count();
bool Path_Exists(int32_t index);
// The slot's name, or "<undefined>" when the path does not exist.
const char* Path_Name(int32_t index);
// The first existing path whose name equals name byte for byte, or -1.
int Path_Find(const char* name);
// The path in slot index (null for an empty slot or an index outside the table).
CPath* Path_Data(int32_t index);
// A new empty path "__newpath<index>" at the end; returns its index.
int32_t Path_Add();
// Destroys the path, empties its slot and releases its name; false for no path there.
bool Path_Delete(int32_t index);
// A new path at the end copied from source; -1 when the source does not exist.
int32_t Path_Duplicate(int32_t source);
// Copies source into dest (an empty dest slot gets a new path, the dest keeps its name). False
// unless the source exists and dest is a slot of the table; dest = source reports the non-fatal
// "ERROR: Can not assign a path to itself!" and is false.
bool Path_Assign(int32_t dest, int32_t source);
// draw_path: draws the path with CPath::Draw; a path that does not exist reports the non-fatal
// "Trying to drawn non-existing path." and draws nothing.
void Path_Draw(int32_t index, float x, float y, bool absolute);
