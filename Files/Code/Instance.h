#pragma once
// Instances: the live objects of the game world. A CInstance is a script object whose variable
// slots hold the object's instance variables, plus the engine's own state of the instance: its
// object binding, sprite and image state, position and motion, bounding box, twelve alarms, path
// and timeline state, and its links into the room's depth-ordered list, its object's instance
// lists and the collision lists. The setters keep derived state consistent: a changed position,
// sprite, mask, scale or angle marks the bounding box for recomputation and tells the collision
// lists; a changed speed or direction recomputes hspeed and vspeed and the reverse. Angles are
// degrees, counter-clockwise on screen (y grows downward), so vspeed = -speed * sin(direction).
// Live ids map to instances through the 512-bucket instance-id table. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Code/InstanceLookahead.h"
#include "Files/Code/ScriptObject.h"
#include "Platform/Hash.h"

class CCode;
class CInstance;
class CObjectResource;
class CPhysicsObject;
class CRoom;
class CSkeletonInstance;
class IBuffer;

// A node of one of the intrusive lists an instance can be on (the moved list, the dirty-box list,
// the with-iteration list): circular and doubly linked through a sentinel head. Off every list
// the node is linked to itself and has no owner. Each node knows its instance, so a walk over a
// list leads from node to instance.
struct InstanceLink {
  InstanceLink* next;
  InstanceLink* previous;
  void* owner;          // the list's head while the node is on that list, else null
  CInstance* instance;  // the instance that carries the node (null in a sentinel head)

  void Reset() {
    next = this;
    previous = this;
    owner = nullptr;
  }
  bool IsLinked() const { return owner != nullptr; }
  // Unlinks the node from whatever list it is on and resets it.
  void Unlink() {
    next->previous = previous;
    previous->next = next;
    Reset();
  }
};

// A bounding box in room pixels; right and bottom are inclusive.
struct InstanceBox {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Path end actions.
enum PathEndAction : int32_t {
  PATH_END_STOP = 0,
  PATH_END_RESTART = 1,
  PATH_END_CONTINUE = 2,
  PATH_END_REVERSE = 3,
  PATH_END_ACTION_COUNT
};
inline constexpr const char* kPathEndActionNames[] = {"stop", "restart", "continue", "reverse"};
static_assert(sizeof(kPathEndActionNames) / sizeof(kPathEndActionNames[0]) == PATH_END_ACTION_COUNT);

// The global instance serial: every pass that stamps instances takes its value as the pass's
// start value and adds 1; a new instance records the value it had at its construction, so a pass
// skips instances created while it ran (creation serial above its start value).
extern uint64_t g_InstanceSerial;

class CInstance : public QXObjectBase {
 public:
  static constexpr int kAlarmCount = 12;
  // Mouse-over state bits: the current state in bits 0-1, the bits changed at the last update in
  // bits 2-3.
  static constexpr int32_t kMouseOver = 1;
  static constexpr int32_t kMouseNotOver = 2;

  // An instance at (x, y) with that id of the object (an index of -1 is taken as 0; an index that
  // names no object leaves the instance without an object). With registerWithObject the instance
  // joins its object's instance lists. Its variable slots are the game's instance-variable count
  // (Instance_SetVariableSlotCount), mapped and unset. Registered in GCObjectTable. Not put in the
  // id table, a room or the collision structures: that is its creator's work.
  CInstance(float x, float y, int32_t id, int32_t objectIndex, bool registerWithObject);
  // An instance at (0, 0) with slotCount variable slots, not added to its object's lists (the
  // runtime core's own callers: tests, the extension start-up's scratch instance).
  CInstance(int32_t id, int32_t objectIndex, int slotCount);
  // Leaves its object's lists, drops its physics body and skeleton, leaves GCObjectTable and the
  // collision structures.
  ~CInstance() override;
  // Instances are kept in slabs of their own (Files/Code/Instance.cpp).
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);
  // The world's part of the destruction: leaves the object's lists and frees the skeleton (the
  // world's services call it while the instance is destroyed).
  void LeaveWorld();

  // Neither marked for destruction nor deactivated.
  bool IsActive() const { return !m_markedForDestruction && !m_deactivated; }

  // ---- Setters (each compares first and does nothing for an equal value, unless said) --------
  // Moves the instance; the box is made dirty when either coordinate differs.
  void MoveTo(float x, float y);
  void ChangeImageXScale(float scale);
  void ChangeImageYScale(float scale);
  void ChangeImageAngle(float degrees);
  void ChangeMaskIndex(int32_t mask);
  // No equality test: binds the sprite (a skeleton for skeleton sprites), resets image_index to
  // 0 when its whole part is not below the frame count, makes the box dirty.
  void ChangeSpriteIndex(int32_t sprite);
  // speed; hspeed and vspeed follow.
  void ChangeSpeed(float speed);
  // hspeed or vspeed; speed and direction follow.
  void ChangeHSpeed(float hspeed);
  void ChangeVSpeed(float vspeed);
  // No equality test: the direction is brought into [0, 360) by a remainder (any finite value,
  // however large; a non-finite one becomes 0), then hspeed and vspeed follow.
  void ChangeDirection(float degrees);
  // No equality test; clamped to 0..1.
  void ChangePathPosition(float position);
  void ChangePathPositionPrevious(float position);
  void ChangePathSpeed(float speed) { m_pathSpeed = speed; }

  // Alarm index (0..11); -1 for any other index. Writes outside 0..11 are ignored.
  int32_t ReadAlarm(int index) const;
  void WriteAlarm(int index, int32_t value);

  // Box dirty := 1 and the collision lists told (spatial mode).
  void MarkBoxDirty();
  // The box, recomputed first when dirty (with the spatial-index update).
  const InstanceBox& GetBoundingBox();

  // ---- Motion and path following ----------------------------------------------------------
  // direction and speed from hspeed and vspeed (each snapped to a whole number within 0.0001).
  void ComputeSpeedDirection();
  // hspeed and vspeed from speed and direction (each snapped within 0.0001).
  void ComputeHVSpeed();
  // Adds a motion vector of amount pixels per step in direction degrees.
  void AddMotion(float direction, float amount);
  // The friction and gravity step of the motion pass.
  void ApplyFrictionAndGravity();
  // Starts following path (see the path built-ins); relative places the path's first point at
  // the instance, otherwise the instance moves onto the path. A missing or empty path, or a
  // negative scale, leaves path_index -1.
  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  // One path step; true when the end of the path was reached with a non-zero speed.
  bool AdvancePath();

  // ---- Object and sprite -----------------------------------------------------------------
  // Binds the object (leaving the old one's lists) and takes over its mask, depth, flags and
  // sprite; an index of -1 is stored as 0; an unknown index leaves the instance without object.
  void AssignObject(int32_t objectIndex, bool registerWithObject);
  // instance_change: queues the instance on the pending object-change list, binds the new object
  // (remembering the old one until RelinkObjectLists), takes over its properties and queues a
  // depth re-sort.
  void ChangeObject(int32_t objectIndex);
  // Run by the active-list update: leaves the previous object's lists, joins the current
  // object's and, unless deactivated, is re-inserted by depth in the current room's list.
  void RelinkObjectLists();
  // Frames of the sprite: 0 without a sprite.
  int GetImageNumber() const;
  // The skeleton of a skeleton sprite, made on demand; null otherwise.
  CSkeletonInstance* GetSkeleton();
  // The mask sprite's index: mask_index when it is 0 or more, else sprite_index.
  int32_t MaskSpriteIndex() const { return m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex; }

  // ---- Bounding box and shape tests ----------------------------------------------------------
  // Recomputes the box from the mask sprite, position, scales and angle; with updateIndex the
  // spatial index moves the instance's entry.
  void Compute_BoundingBox(bool updateIndex);
  // Shape tests against the box and, when precise and the mask sprite has precise masks, the
  // sprite's masks. Coordinates are room pixels; rectangles in any corner order.
  bool HitTestPoint(float px, float py, bool precise);
  bool HitTestRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool HitTestEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool HitTestLine(float x1, float y1, float x2, float y2, bool precise);
  bool Collision_Instance(CInstance* other, bool precise);
  bool HitTestInstanceSkeletal(CInstance* other, bool precise);

  // ---- Copy and the save record ----------------------------------------------------------------
  // instance_copy: this instance becomes a copy of source (id included; the caller restores its
  // own id afterwards). Not copied: creation serial, destroy/create-done, physics body, collision
  // stamp, list links.
  void CopyFrom(const CInstance& source, bool registerWithObject);
  // Writes the instance record of the game save at the buffer's position.
  void SaveToBuffer(IBuffer* buffer);
  // Reads a record written by SaveToBuffer. False when the stream ends early or holds an
  // impossible record (a slot count beyond kMaxSavedSlots or the bytes left); the instance is
  // then partly read and must be discarded.
  bool LoadFromBuffer(IBuffer* buffer, bool registerWithObject);
  // A saved slot count above this is refused: no game has that many instance variables.
  static constexpr int32_t kMaxSavedSlots = 1 << 20;

  // ---- Physics -------------------------------------------------------------------------------
  // The instance's body in the room's physics world, made from its object's physics shape (a
  // circle or a polygon) when the object uses physics, the sprite exists and the room has a world;
  // a corrupt shape is reported and makes no body. Recreate destroys the old body first.
  void CreatePhysicsBody(CRoom* room);
  void RecreatePhysicsBody(CRoom* room);

  // ---- Fields (the passes, queries and built-in variables read them directly; writes that have
  // consequences go through the setters above) -------------------------------------------------
  // The fields the step's passes read and write come first, in three cache lines of their own
  // (instance slots are placed so that the first of them starts a line), grouped by the walks
  // that read them: the list links, skip tests and what the drawing and removal walks look at;
  // position, motion, path position; the alarms. The rest follows apart.

  // Line 1: the room list (depth order), the walks' skip tests, and the drawing walk's fields.
  CInstance* m_roomNext = nullptr;
  CInstance* m_roomPrevious = nullptr;
  uint64_t m_creationSerial = 0;
  CObjectResource* m_object = nullptr;

  // Flags.
  bool m_markedForDestruction = false;  // every pass and query skips such instances
  bool m_deactivated = false;           // skipped like a marked one
  bool m_visible = true;
  bool m_boxDirty = true;
  bool m_timelineRunning = false;
  bool m_solid = false;
  bool m_outsideRoom = false;  // the Outside Room event runs once per exit
  bool m_boxPrecise = false;   // the mask's precise flag at the last box computation

  float m_depth = 0.0f;
  int32_t m_spriteIndex = -1;
  int32_t m_pathIndex = -1;
  float m_imageIndex = 0.0f;
  float m_imageSpeed = 1.0f;
  int32_t m_objectIndex = 0;  // every event dispatch reads it

  // Line 2: position and motion, the path position.
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_xprevious = 0.0f;
  float m_yprevious = 0.0f;
  float m_hspeed = 0.0f;
  float m_vspeed = 0.0f;
  float m_speed = 0.0f;
  float m_direction = 0.0f;
  float m_friction = 0.0f;
  float m_gravity = 0.0f;
  float m_pathPosition = 0.0f;
  float m_pathPositionPrevious = 0.0f;
  int32_t m_id = 0;
  float m_gravityDirection = 270.0f;
  float m_pathSpeed = 0.0f;
  int32_t m_maskIndex = -1;

  // Line 3: the alarms.
  int32_t m_alarm[kAlarmCount];

  // ---- Colder fields ----
  bool m_persistent = false;
  bool m_destroyDone = false;  // the Destroy event has run
  bool m_skipCreate = false;   // carried into a room: the room start skips Create once
  bool m_createDone = false;   // Create and the creation code have run
  bool m_timelineLoop = false;
  bool m_onLayer = false;
  InstanceBox m_bbox = {0, 0, 0, 0};
  float m_xstart = 0.0f;
  float m_ystart = 0.0f;
  float m_imageXScale = 1.0f;
  float m_imageYScale = 1.0f;
  float m_imageAngle = 0.0f;
  float m_imageAlpha = 1.0f;
  uint32_t m_imageBlend = 0xFFFFFF;  // 0x00BBGGRR
  float m_depthSortKey = 0.0f;       // depth at the last insertion into the room list

  // The rest of the path.
  int32_t m_pathEndAction = PATH_END_STOP;
  float m_pathScale = 1.0f;
  float m_pathOrientation = 0.0f;
  float m_pathXStart = 0.0f;  // where the path's first point is placed
  float m_pathYStart = 0.0f;

  // Timeline.
  int32_t m_timelineIndex = -1;
  float m_timelinePrevPosition = 0.0f;
  float m_timelinePosition = 0.0f;
  float m_timelineSpeed = 1.0f;

  int32_t m_mouseOverState = kMouseNotOver;
  int32_t m_layer = -1;               // layer id (version-2 rooms)
  int32_t m_collisionPassStamp = -1;  // spatial collision pass that last searched this box

  CObjectResource* m_previousObject = nullptr;  // before a pending object change
  CPhysicsObject* m_physicsBody = nullptr;
  CSkeletonInstance* m_skeleton = nullptr;
  CCode* m_creationCode = nullptr;  // the room's creation code for this instance

  // Intrusive list nodes.
  InstanceLink m_movedLink;
  InstanceLink m_dirtyLink;
  InstanceLink m_withLink;

 private:
  void InitDefaults(float x, float y);
  void TakeObjectProperties(const CObjectResource* object);
};

// The room's depth-ordered list of active instances, linked through m_roomNext and
// m_roomPrevious and sorted by m_depthSortKey (ascending; equal depths keep insertion order).
struct InstanceList {
  CInstance* first = nullptr;
  CInstance* last = nullptr;
  int32_t count = 0;
  uint32_t changes = 0;  // moves on at every insertion and removal
  CInstanceLookahead lookahead;

  // A cursor for a walk from first to last (or, backward, from last to first) that reads those
  // lines of each record.
  CInstanceLookahead::Cursor StartWalk(bool backward, uint8_t lines) {
    return lookahead.Start(count, changes, backward, lines, [this](std::vector<CInstanceLookahead::Entry>& order) {
      for (CInstance* instance = first; instance != nullptr; instance = instance->m_roomNext)
        order.push_back({instance, instance});
    });
  }

  // Inserts after the last entry whose sort key is <= the instance's depth (first when none);
  // the sort key becomes the depth.
  void InsertByDepth(CInstance* instance);
  // Unlinks the instance (which must be on this list).
  void Remove(CInstance* instance);
};

// ---- The instance-id table ----------------------------------------------------------------------

constexpr int32_t kInstanceIdTableBuckets = 512;
// The table from id to live instance: creators insert with Insert(id, instance) and remove with
// Detach(id) (or Remove(id, HASH_DELETE) to delete).
CHash<CInstance>& Instance_IdTable();
// The table when it has been made, else null (never makes it: at exit it may already be freed).
CHash<CInstance>* Instance_IdTableIfMade();
// The live instance with that id (negative ids give null at once), or null.
CInstance* Instance_FindById(int32_t id);
// Deletes every instance of the id table and empties it (game end, restart, shutdown).
void Instance_DeleteAll();
// The process start-up list's entry: the table is made with its buckets before the first run,
// and at exit its nodes and then its buckets are freed; the instances are left to the rooms
// that own them.
void Instance_StartupIdTable();
void Instance_FreeIdTable();

// The game's instance-variable slot count (the compiled game's link record); new instances get
// this many slots. 0 until the loader sets it.
void Instance_SetVariableSlotCount(int32_t count);
int32_t Instance_VariableSlotCount();
