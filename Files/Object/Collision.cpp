#include "Files/Object/Collision.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Debug/Profiler.h"
#include "Files/Object/CollisionIndex.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Options/GameOptions.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

// Instance ids start here; below are object indices.
// The profiler's engine scope of the pass.
constexpr int kScopeHandleCollision = 0;
// The move family's step count when no maximum distance is given.
constexpr int64_t kDefaultMoveSteps = 1000;
// The advanced bounce tries directions this many degrees apart, this many on each side.
constexpr float kBounceAngleStep = 10.0f;
constexpr int kBounceTries = 35;
constexpr double kPi = 3.141592653589793;
constexpr float kPiSingle = 3.1415927f;
// The pair array of the spatial pass starts at this capacity and doubles.
constexpr size_t kMinPairCapacity = 64;

// A list of instance nodes with a sentinel head; the head is the owner of its nodes.
struct InstanceNodeList {
  InstanceLink head;

  InstanceNodeList() {
    head.Reset();
    head.instance = nullptr;
  }
  bool Empty() const { return head.next == &head; }
  // Unlinks the node from any list and links it at the front of this one.
  void PushFront(InstanceLink* node) {
    if (node->IsLinked()) node->Unlink();
    node->next = head.next;
    node->previous = &head;
    head.next->previous = node;
    head.next = node;
    node->owner = &head;
  }
  // Unlinks every node.
  void Clear() {
    while (!Empty()) head.next->Unlink();
  }
};

struct CandidatePair {
  CInstance* mover;
  CInstance* candidate;
};

// The collision pass's state: the moved and dirty lists, the spatial index, the pass number,
// the profiler counters and the spatial pass's pair array.
struct CollisionState {
  InstanceNodeList moved;
  InstanceNodeList dirty;
  std::unique_ptr<RTree> index;
  int32_t passNumber = 0;
  // Profiler counters of the spatial pass.
  int32_t tests = 0;
  int32_t hits = 0;
  std::vector<CandidatePair> pairs;
};
CollisionState g_collision;

bool SpatialMode() { return Option_IsSet(OPTION_SPATIAL_INDEX_COLLISIONS); }

class ProfilerMark {
 public:
  explicit ProfilerMark(int id) {
    if (Profiler::IsRunning()) Profiler::Push(Profiler::kEngineScope, id);
  }
  ~ProfilerMark() { Profiler::PopIfActive(); }
  ProfilerMark(const ProfilerMark&) = delete;
  ProfilerMark& operator=(const ProfilerMark&) = delete;
};

IndexRect RectOf(const InstanceBox& box) {
  return {std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
          std::max(box.top, box.bottom)};
}

// Whole steps of a distance: to the nearest with halves to even; NaN gives 0 and huge values
// saturate, so the conversion is always defined.
int64_t RoundSteps(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded > 0.0)) return 0;
  return rounded >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(rounded);
}

bool ObjectHasCollisionWith(const CInstance* instance, int32_t otherObjectIndex) {
  return instance->m_object != nullptr &&
         instance->m_object->GetEventInherited(EVENT_COLLISION, otherObjectIndex) != nullptr;
}

void PutBack(CInstance* instance) {
  instance->MoveTo(instance->m_xprevious, instance->m_yprevious);
  instance->ChangePathPosition(instance->m_pathPositionPrevious);
}

void StepBySpeed(CInstance* instance) {
  instance->MoveTo(instance->m_x + instance->m_hspeed, instance->m_y + instance->m_vspeed);
}

// One touching candidate pair: a is the mover (spatial mode) or the first object's instance.
void HandlePair(CInstance* a, CInstance* b, bool spatial) {
  if (!a->Collision_Instance(b, true)) return;
  if (spatial) {
    ++g_collision.hits;
    Collision_AddMoved(b);
  }
  if (a->m_solid || b->m_solid) {
    PutBack(a);
    PutBack(b);
  }
  Perform_Event(a, b, EVENT_COLLISION, b->m_objectIndex);
  Perform_Event(b, a, EVENT_COLLISION, a->m_objectIndex);
  if (a->m_solid || b->m_solid) {
    a->AdvancePath();
    b->AdvancePath();
    StepBySpeed(a);
    StepBySpeed(b);
    if (a->Collision_Instance(b, true)) {
      PutBack(a);
      PutBack(b);
    }
  }
}

bool SkippedByPass(const CInstance* instance, uint64_t stamp) {
  return !instance->IsActive() || instance->m_creationSerial > stamp;
}

void ListPass() {
  int32_t pairCount = 0;
  const CollisionPair* const pairs = ObjectLists_CollisionPairs(&pairCount);
  for (int32_t p = 0; p < pairCount; ++p) {
    const CollisionPair& pair = pairs[p];
    if (!pair.active || pair.first == nullptr || pair.second == nullptr) continue;
    if (pair.first->m_instances.Head() == nullptr) continue;
    const uint64_t stamp = g_InstanceSerial++;
    // Instances are only marked during the pass (never unlinked), and new ones are appended at
    // the tail and skipped by their serial, so the nodes stay valid while the events run.
    for (auto* aNode = pair.first->m_instances.Head(); aNode != nullptr; aNode = aNode->next) {
      CInstance* const a = aNode->item;
      if (SkippedByPass(a, stamp)) continue;
      for (auto* bNode = pair.second->m_instances.Head(); bNode != nullptr; bNode = bNode->next) {
        // An instance destroyed or deactivated by an event meets nothing more in this pass.
        if (!a->IsActive()) break;
        CInstance* const b = bNode->item;
        if (SkippedByPass(b, stamp)) continue;
        HandlePair(a, b, false);
      }
    }
  }
}

struct SpatialSearch {
  CInstance* mover;
};

bool RecordCandidate(CInstance* candidate, void* context) {
  CInstance* const mover = static_cast<SpatialSearch*>(context)->mover;
  ++g_collision.tests;
  if (candidate != mover && candidate->m_collisionPassStamp != g_collision.passNumber &&
      (ObjectHasCollisionWith(mover, candidate->m_objectIndex) ||
       ObjectHasCollisionWith(candidate, mover->m_objectIndex))) {
    if (g_collision.pairs.size() == g_collision.pairs.capacity())
      g_collision.pairs.reserve(std::max(kMinPairCapacity, g_collision.pairs.capacity() * 2));
    g_collision.pairs.push_back({mover, candidate});
  }
  return true;
}

bool HasAnimatedPreciseMask(const CInstance* instance) {
  if (!instance->m_boxPrecise) return false;
  const CSprite* const mask = Sprite_Data(instance->MaskSpriteIndex());
  return mask != nullptr && mask->frameCount > 1;
}

void SpatialPass() {
  g_collision.pairs.clear();
  InstanceNodeList keep;
  if (g_collision.index) {
    Collision_UpdateDirtyBBoxes();
    while (!g_collision.moved.Empty()) {
      InstanceLink* const node = g_collision.moved.head.next;
      CInstance* const mover = node->instance;
      if (!mover->IsActive()) {
        node->Unlink();
        continue;
      }
      SpatialSearch search{mover};
      g_collision.index->Search(RectOf(mover->m_bbox), RecordCandidate, &search);
      node->Unlink();
      if (HasAnimatedPreciseMask(mover)) keep.PushFront(node);
      mover->m_collisionPassStamp = g_collision.passNumber;
    }
  }
  ++g_collision.passNumber;
  g_collision.tests = 0;
  g_collision.hits = 0;
  g_collision.moved.Clear();
  // Animated precise masks change shape without moving: they are searched again next step.
  while (!keep.Empty()) g_collision.moved.PushFront(keep.head.previous);
  // Events put touched candidates on the moved list for the next pass, never into these pairs.
  for (size_t i = 0; i < g_collision.pairs.size(); ++i)
    HandlePair(g_collision.pairs[i].mover, g_collision.pairs[i].candidate, true);
}

// ---- Search orders of the queries -----------------------------------------------------------

CInstance* FirstActive() { return g_RunRoom != nullptr ? g_RunRoom->m_active.first : nullptr; }

bool IsObjectFilter(int32_t filter) { return filter >= 0 && filter < kFirstInstanceId; }

// The first instance of the filter's search order that is active, is not skip and passes test.
template <typename Test>
CInstance* FindFirst(int32_t filter, const CInstance* skip, Test test) {
  if (filter == kFilterAll) {
    for (CInstance* instance = FirstActive(); instance != nullptr; instance = instance->m_roomNext) {
      if (instance != skip && instance->IsActive() && test(instance)) return instance;
    }
    return nullptr;
  }
  if (filter >= kFirstInstanceId) {
    if (skip != nullptr && skip->m_id == filter) return nullptr;
    CInstance* const instance = Instance_FindById(filter);
    return instance != nullptr && instance->IsActive() && test(instance) ? instance : nullptr;
  }
  if (!IsObjectFilter(filter)) return nullptr;
  const CObjectResource* const object = Object_Data(filter);
  if (object == nullptr) return nullptr;
  for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
    CInstance* const instance = node->item;
    if (instance != skip && instance->IsActive() && test(instance)) return instance;
  }
  return nullptr;
}

// An index candidate passes the filter: active, the instance itself for an id, or an instance
// of the object or a descendant for an object.
bool PassesIndexFilter(const CInstance* instance, int32_t filter) {
  if (!instance->IsActive()) return false;
  if (filter >= kFirstInstanceId) return instance->m_id == filter;
  if (filter == kFilterAll) return true;
  return instance->m_objectIndex == filter ||
         (instance->m_object != nullptr && instance->m_object->IsDescendantOf(filter));
}

// The index search of the first-instance queries: the first candidate that passes the filter,
// is not skip and passes test.
template <typename Test>
struct IndexFirst {
  int32_t filter;
  const CInstance* skip;
  Test test;
  CInstance* found = nullptr;

  static bool Visit(CInstance* candidate, void* context) {
    auto* const self = static_cast<IndexFirst*>(context);
    if (candidate == self->skip || !PassesIndexFilter(candidate, self->filter) || !self->test(candidate)) return true;
    self->found = candidate;
    return false;
  }
};

template <typename Test>
CInstance* IndexSearchRect(const IndexRect& rect, int32_t filter, const CInstance* skip, Test test) {
  IndexFirst<Test> search{filter, skip, test};
  g_collision.index->Search(rect, IndexFirst<Test>::Visit, &search);
  return search.found;
}

IndexRect TruncatedRect(float x1, float y1, float x2, float y2) {
  const auto truncate = [](float v) {
    if (!(v == v)) return 0;
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(v);
  };
  return {truncate(std::min(x1, x2)), truncate(std::min(y1, y2)), truncate(std::max(x1, x2)),
          truncate(std::max(y1, y2))};
}

bool UsesIndex(int32_t filter) { return g_collision.index && Collision_ChooseSearch(filter) == COLLISION_SEARCH_INDEX; }

// Self moved to (x, y) for the length of a search, and back afterwards.
class TrialPosition {
 public:
  TrialPosition(CInstance* self, float x, float y) : m_self(self), m_x(self->m_x), m_y(self->m_y) {
    self->MoveTo(x, y);
  }
  ~TrialPosition() { m_self->MoveTo(m_x, m_y); }
  TrialPosition(const TrialPosition&) = delete;
  TrialPosition& operator=(const TrialPosition&) = delete;

 private:
  CInstance* m_self;
  float m_x;
  float m_y;
};

// place_empty (solidOnly false) and place_free (true) at self's present position.
bool PlaceOccupied(CInstance* self, bool solidOnly) {
  const auto blocks = [self, solidOnly](CInstance* instance) {
    return (!solidOnly || instance->m_solid) && instance->Collision_Instance(self, true);
  };
  if (SpatialMode() && g_collision.index) {
    Collision_UpdateDirtyBBoxes();
    self->Compute_BoundingBox(true);
    const auto passes = [self, blocks](CInstance* candidate) {
      return candidate->m_id != self->m_id && blocks(candidate);
    };
    return IndexSearchRect(RectOf(self->m_bbox), kFilterAll, nullptr, passes) != nullptr;
  }
  for (CInstance* instance = FirstActive(); instance != nullptr; instance = instance->m_roomNext) {
    if (instance->IsActive() && blocks(instance)) return true;
  }
  return false;
}

bool FreeForMove(CInstance* self, float x, float y, bool all) {
  return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// The instances of the active list at the start of a walk whose events may change the list.
std::vector<CInstance*> ActiveSnapshot() {
  std::vector<CInstance*> instances;
  for (CInstance* instance = FirstActive(); instance != nullptr; instance = instance->m_roomNext) {
    instances.push_back(instance);
  }
  return instances;
}

// Nearest (furthest false) or furthest instance to the point.
CInstance* Extreme(float x, float y, int32_t filter, bool furthest) {
  float best = furthest ? -1.0f : 3.4028235e38f;
  CInstance* found = nullptr;
  const auto consider = [&](CInstance* instance) {
    if (!instance->IsActive()) return;
    const double dx = static_cast<double>(instance->m_x) - x;
    const double dy = static_cast<double>(instance->m_y) - y;
    const double distance = dx * dx + dy * dy;
    if (furthest ? distance > best : distance < best) {
      best = static_cast<float>(distance);
      found = instance;
    }
  };
  if (filter == kFilterAll) {
    for (CInstance* instance = FirstActive(); instance != nullptr; instance = instance->m_roomNext) consider(instance);
    return found;
  }
  if (!IsObjectFilter(filter)) return nullptr;
  const CObjectResource* const object = Object_Data(filter);
  if (object == nullptr) return nullptr;
  for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
    consider(node->item);
  }
  return found;
}

}  // namespace

// ---- Lists -------------------------------------------------------------------------------------

void Collision_AddMoved(CInstance* instance) {
  if (!SpatialMode()) return;
  g_collision.moved.PushFront(&instance->m_movedLink);
}

void Collision_SetDirty(CInstance* instance) {
  if (!SpatialMode()) return;
  g_collision.dirty.PushFront(&instance->m_dirtyLink);
  Collision_AddMoved(instance);
}

void Collision_UpdateDirtyBBoxes() {
  while (!g_collision.dirty.Empty()) {
    InstanceLink* const node = g_collision.dirty.head.next;
    CInstance* const instance = node->instance;
    node->Unlink();
    if (instance->IsActive()) instance->Compute_BoundingBox(true);
  }
}

namespace {

// Only instances of objects with the collisions-enabled flag take part in the index.
bool IndexedInstance(const CInstance* instance) {
  return instance->IsActive() && instance->m_object != nullptr &&
         (instance->m_object->m_flags & kObjectCollisionsEnabled) != 0;
}

RTree& Index() {
  if (!g_collision.index) g_collision.index = RTree_Create(kRTreeChunkNodes);
  return *g_collision.index;
}

}  // namespace

void Collision_AddInstance(CInstance* instance) {
  if (!SpatialMode()) return;
  Index();
  // A new instance has no entry yet: it goes straight in rather than through a removal that
  // would search the whole tree for it.
  instance->Compute_BoundingBox(false);
  if (IndexedInstance(instance)) g_collision.index->Insert(RectOf(instance->m_bbox), instance);
  Collision_AddMoved(instance);
}

void Collision_RemoveInstance(CInstance* instance) {
  if (instance->m_movedLink.IsLinked()) instance->m_movedLink.Unlink();
  if (instance->m_dirtyLink.IsLinked()) instance->m_dirtyLink.Unlink();
  if (g_collision.index && SpatialMode()) g_collision.index->Remove(RectOf(instance->m_bbox), instance);
}

void Collision_UpdateIndexEntry(CInstance* instance, const InstanceBox& previous) {
  if (!SpatialMode() || !IndexedInstance(instance)) return;
  RTree& index = Index();
  index.Remove(RectOf(previous), instance);
  index.Insert(RectOf(instance->m_bbox), instance);
}

void Collision_DropIndex() { g_collision.index.reset(); }

void Collision_RebuildIndex() {
  g_collision.index = RTree_Create(kRTreeChunkNodes);
  if (g_RunRoom == nullptr) return;
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr; instance = instance->m_roomNext) {
    if (!IndexedInstance(instance)) continue;
    // A dirty box is computed first, which inserts it.
    if (instance->m_boxDirty)
      instance->Compute_BoundingBox(true);
    else
      g_collision.index->Insert(RectOf(instance->m_bbox), instance);
  }
}

void Collision_SetIndex(std::unique_ptr<RTree> index) { g_collision.index = std::move(index); }

void Collision_Reset() {
  g_collision.moved.Clear();
  g_collision.dirty.Clear();
  g_collision.index.reset();
  g_collision.pairs.clear();
}

// ---- The pass ----------------------------------------------------------------------------------

void HandleCollision() {
  const ProfilerMark mark(kScopeHandleCollision);
  if (SpatialMode())
    SpatialPass();
  else
    ListPass();
}

// ---- Queries -----------------------------------------------------------------------------------

CollisionSearch Collision_ChooseSearch(int32_t filter) {
  if (filter == kFilterAll || filter >= kFirstInstanceId || !SpatialMode()) return COLLISION_SEARCH_LIST;
  const CObjectResource* const object = IsObjectFilter(filter) ? Object_Data(filter) : nullptr;
  if (object == nullptr) return COLLISION_SEARCH_MISSING;
  // Without an index there is nothing to search but the lists.
  if (!g_collision.index) return COLLISION_SEARCH_LIST;
  return object->m_instancesWithDescendants.Count() >= g_collision.index->RootLevel() ? COLLISION_SEARCH_INDEX
                                                                                      : COLLISION_SEARCH_LIST;
}

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int32_t filter, bool precise, bool notMe) {
  return FindFirst(filter, notMe ? self : nullptr,
                   [=](CInstance* instance) { return instance->HitTestPoint(x, y, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t filter,
                                      bool precise, bool notMe) {
  const auto hits = [=](CInstance* instance) { return instance->HitTestRectangle(x1, y1, x2, y2, precise); };
  if (UsesIndex(filter)) {
    Collision_UpdateDirtyBBoxes();
    return IndexSearchRect(TruncatedRect(x1, y1, x2, y2), filter, notMe ? self : nullptr, hits);
  }
  return FindFirst(filter, notMe ? self : nullptr, hits);
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t filter,
                                    bool precise, bool notMe) {
  return FindFirst(filter, notMe ? self : nullptr,
                   [=](CInstance* instance) { return instance->HitTestEllipse(x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t filter, bool precise,
                                 bool notMe) {
  const auto hits = [=](CInstance* instance) { return instance->HitTestLine(x1, y1, x2, y2, precise); };
  const CInstance* const skip = notMe ? self : nullptr;
  if (UsesIndex(filter)) {
    Collision_UpdateDirtyBBoxes();
    const IndexRect ends = TruncatedRect(x1, y1, x1, y1);
    const IndexRect other = TruncatedRect(x2, y2, x2, y2);
    IndexFirst<decltype(hits)> search{filter, skip, hits};
    g_collision.index->SearchSegment(ends.minX, ends.minY, other.minX, other.minY, IndexFirst<decltype(hits)>::Visit,
                                     &search);
    return search.found;
  }
  return FindFirst(filter, skip, hits);
}

CInstance* Command_InstancePosition(float x, float y, int32_t filter) {
  return FindFirst(filter, nullptr, [=](CInstance* instance) { return instance->HitTestPoint(x, y, true); });
}

bool Command_PositionOccupied(float x, float y, int32_t filter) {
  return Command_InstancePosition(x, y, filter) != nullptr;
}

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t filter) {
  const TrialPosition trial(self, x, y);
  const auto touches = [self](CInstance* instance) { return instance->Collision_Instance(self, true); };
  if (UsesIndex(filter)) {
    Collision_UpdateDirtyBBoxes();
    if (self->m_boxDirty) self->Compute_BoundingBox(false);
    return IndexSearchRect(RectOf(self->m_bbox), filter, self, touches);
  }
  return FindFirst(filter, nullptr, touches);
}

bool Command_PlaceMeeting(CInstance* self, float x, float y, int32_t filter) {
  return Command_InstancePlace(self, x, y, filter) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) {
  const TrialPosition trial(self, x, y);
  return !PlaceOccupied(self, false);
}

bool Command_PlaceFree(CInstance* self, float x, float y) {
  const TrialPosition trial(self, x, y);
  return !PlaceOccupied(self, true);
}

int32_t Command_InstanceNumber(int32_t filter) {
  if (filter == kFilterAll) {
    int32_t count = 0;
    for (CInstance* instance = FirstActive(); instance != nullptr; instance = instance->m_roomNext) {
      if (instance->IsActive()) ++count;
    }
    return count;
  }
  if (filter >= kFirstInstanceId) {
    const CInstance* const instance = Instance_FindById(filter);
    return instance != nullptr && instance->IsActive() ? 1 : 0;
  }
  const CObjectResource* const object = IsObjectFilter(filter) ? Object_Data(filter) : nullptr;
  if (object == nullptr) return 0;
  int32_t count = 0;
  for (auto* node = object->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
    if (node->item->IsActive()) ++count;
  }
  // Instances changed into the object during this step are not on its lists yet.
  for (const CInstance* const instance : PendingChangeTable) {
    if (instance->m_objectIndex == filter && instance->IsActive()) ++count;
  }
  return count;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t filter) { return Extreme(x, y, filter, false); }

CInstance* Command_InstanceFurthest(float x, float y, int32_t filter) { return Extreme(x, y, filter, true); }

void Command_PositionDestroy(float x, float y) {
  // The list as it stands: Destroy events may create instances, which this call leaves alone.
  for (CInstance* const instance : ActiveSnapshot()) {
    if (!instance->IsActive() || instance->m_destroyDone || !instance->HitTestPoint(x, y, true)) continue;
    instance->m_destroyDone = true;
    Perform_Event(instance, instance, EVENT_DESTROY, 0);
    instance->m_markedForDestruction = true;
    ++g_InstancesDestroyed;
  }
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
  if (!Object_Exists(objectIndex)) {
    Error_Report(Command_ErrorText("Asking to change into non-existing object: ", objectIndex), false);
    return;
  }
  for (CInstance* const instance : ActiveSnapshot()) {
    if (instance->IsActive() && instance->HitTestPoint(x, y, true)) {
      Command_ChangeObject(instance, objectIndex, performEvents);
    }
  }
}

namespace {

struct MoveStep {
  float dx;
  float dy;
  int64_t count;
};

MoveStep MoveStepOf(float direction, float maxDistance) {
  const float a = direction * kPiSingle / 180.0f;
  return {std::cos(a), -std::sin(a), maxDistance <= 0.0f ? kDefaultMoveSteps : RoundSteps(maxDistance)};
}

}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maxDistance, bool all) {
  const MoveStep step = MoveStepOf(direction, maxDistance);
  if (!FreeForMove(self, self->m_x, self->m_y, all)) return;
  for (int64_t i = 0; i < step.count; ++i) {
    const float x = self->m_x + step.dx;
    const float y = self->m_y + step.dy;
    // Far out a step no longer changes a float position: the rest of a huge maximum distance
    // would spin in place for ever.
    if (x == self->m_x && y == self->m_y) return;
    if (!FreeForMove(self, x, y, all)) return;
    self->MoveTo(x, y);
  }
}

bool Command_MoveOutside(CInstance* self, float direction, float maxDistance, bool all) {
  const MoveStep step = MoveStepOf(direction, maxDistance);
  bool free = FreeForMove(self, self->m_x, self->m_y, all);
  for (int64_t i = 0; !free && i < step.count; ++i) {
    const float x = self->m_x + step.dx;
    const float y = self->m_y + step.dy;
    if (x == self->m_x && y == self->m_y) break;  // a step that no longer moves (see MoveContact)
    self->MoveTo(x, y);
    free = FreeForMove(self, self->m_x, self->m_y, all);
  }
  return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
  bool hit = false;
  if (!FreeForMove(self, self->m_x, self->m_y, all)) {
    self->MoveTo(self->m_xprevious, self->m_yprevious);
    hit = true;
  }
  if (advanced) {
    const float d = kBounceAngleStep * std::nearbyint(self->m_direction / kBounceAngleStep);
    const auto freeToward = [self, all](float degrees) {
      const double a = degrees * kPi / 180.0;
      return FreeForMove(self, static_cast<float>(self->m_x + self->m_speed * std::cos(a)),
                         static_cast<float>(self->m_y - self->m_speed * std::sin(a)), all);
    };
    float e = d;
    for (int k = 1; k <= kBounceTries; ++k) {
      e = d - kBounceAngleStep * k;
      if (freeToward(e)) break;
      hit = true;
    }
    float f = d;
    for (int k = 1; k <= kBounceTries; ++k) {
      f = d + kBounceAngleStep * k;
      if (freeToward(f)) {
        if (!hit) return;
        break;
      }
      hit = true;
    }
    self->ChangeDirection(f + e + 180.0f - d);
    return;
  }
  const bool h = FreeForMove(self, self->m_x + self->m_hspeed, self->m_y, all);
  const bool v = FreeForMove(self, self->m_x, self->m_y + self->m_vspeed, all);
  const bool b = FreeForMove(self, self->m_x + self->m_hspeed, self->m_y + self->m_vspeed, all);
  if (!h) self->ChangeHSpeed(-self->m_hspeed);
  if (h && v) {
    if (b) return;
    self->ChangeHSpeed(-self->m_hspeed);
    self->ChangeVSpeed(-self->m_vspeed);
    return;
  }
  if (!v) self->ChangeVSpeed(-self->m_vspeed);
}

bool Command_PositionFree(CInstance* self, float x, float y, int32_t filter, bool all) {
  if (filter != kFilterAll) return !Command_PlaceMeeting(self, x, y, filter);
  return FreeForMove(self, x, y, all);
}
