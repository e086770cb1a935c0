#pragma once
// The particles of a physics world: liquid-like points that step with the world after each of
// its sub-steps. One set of arrays holds every particle (indices 0 to count - 1); a group owns one
// contiguous range of them. Deleted particles are marked (the zombie flag) and leave at the start
// of the next step, so indices change only then. Lengths are metres here; the world converts.
//
// The behaviour flags scripts pass are kept as given; the step reads the wall and colour-mixing
// bits of a particle and the rigid bit of a group, and treats every other particle as water.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

class IBuffer;

namespace PhysicsParticleFlag {
constexpr uint32_t kZombie = 2;
constexpr uint32_t kWall = 4;
constexpr uint32_t kColourMixing = 256;
}  // namespace PhysicsParticleFlag
namespace PhysicsParticleGroupFlag {
constexpr uint32_t kSolid = 1;
constexpr uint32_t kRigid = 2;
}  // namespace PhysicsParticleGroupFlag

struct PhysicsParticleColour {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// What the next group is made from; it stays as it is for the group after.
struct PhysicsParticleGroupDef {
  uint32_t flags = 0;
  uint32_t groupFlags = 0;
  b2Vec2 position{0.0f, 0.0f};
  float angle = 0.0f;
  b2Vec2 linearVelocity{0.0f, 0.0f};
  float angularVelocity = 0.0f;
  PhysicsParticleColour colour;
  float strength = 1.0f;
  int32_t category = 0;
};

class CPhysicsParticles {
 public:
  explicit CPhysicsParticles(b2World* world) : m_world(world) {}

  int32_t Count() const { return static_cast<int32_t>(m_flags.size()); }
  bool Valid(int32_t index) const { return index >= 0 && index < Count(); }

  // The new particle's index, or -1 at the maximum count.
  int32_t Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t category);
  void Delete(int32_t index);
  // Marks every particle inside the shape placed by the transform.
  void DeleteInShape(const b2Shape& shape, const b2Transform& transform);
  void SetFlags(int32_t index, uint32_t flags);
  // Every particle of the category, or every particle for category 0.
  void SetCategoryFlags(int32_t category, uint32_t flags);

  uint32_t Flags(int32_t i) const { return m_flags[i]; }
  b2Vec2 Position(int32_t i) const { return m_position[i]; }
  b2Vec2 Velocity(int32_t i) const { return m_velocity[i]; }
  PhysicsParticleColour Colour(int32_t i) const { return m_colour[i]; }
  int32_t Category(int32_t i) const { return m_category[i]; }
  const b2Vec2* Positions() const { return m_position.data(); }
  const PhysicsParticleColour* Colours() const { return m_colour.data(); }

  // ---- Groups ----
  PhysicsParticleGroupDef def;
  void SetCircle(float radius);
  void SetBox(float halfWidth, float halfHeight);
  void SetPolygon();
  // Appends a point to a polygon shape (a box's four corners count) below 8 points.
  void AddPoint(b2Vec2 point);
  // Whether the polygon points so far pass the library's polygon check.
  bool PolygonOk() const;
  // The group's slot; -1 with a report when no shape is set or its polygon fails the check.
  int32_t EndGroup();
  void JoinGroups(int32_t to, int32_t from);
  void DeleteGroup(int32_t slot);
  int32_t GroupCapacity() const { return static_cast<int32_t>(m_groups.size()); }
  bool GroupExists(int32_t slot) const;
  // Queries: 0 for a free or invalid slot and for an emptied group.
  int32_t GroupCount(int32_t slot) const;
  int32_t GroupFirst(int32_t slot) const;
  uint32_t GroupFlags(int32_t slot) const;
  void SetGroupFlags(int32_t slot, uint32_t flags);
  float GroupMass(int32_t slot) const;
  float GroupInertia(int32_t slot) const;
  b2Vec2 GroupCentre(int32_t slot) const;
  b2Vec2 GroupLinearVelocity(int32_t slot) const;
  float GroupAngularVelocity(int32_t slot) const;
  b2Vec2 GroupPosition(int32_t slot) const;
  float GroupAngle(int32_t slot) const;

  // ---- System parameters ----
  int32_t maxCount = 0;  // 0: no limit
  float radius = 0.5f;
  float density = 1.0f;
  float damping = 1.0f;
  float gravityScale = 1.0f;
  float ParticleMass() const {
    const float stride = 1.5f * radius;
    return density * stride * stride;
  }

  // One sub-step of length dt under the gravity.
  void Step(float dt, b2Vec2 gravity);

  // Writes particles [first, end) into the buffer by the flag bits (1 flags, 2 position,
  // 4 velocity, 8 colour, 16 category), lengths times inverse, and puts the position back.
  // Nothing for an invalid range.
  void Export(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end, float inverse) const;

 private:
  struct Group {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
  };
  enum class ShapeKind { None, Circle, Polygon };

  void Append(uint32_t flags, b2Vec2 p, b2Vec2 v, PhysicsParticleColour c, int32_t category, int32_t group);
  void RemoveZombies();
  void RebuildRanges();
  void Interact(float dt);
  void MoveRigidGroups(float dt);
  void Collide(float dt);
  void CollideRigid(int32_t slot, float dt);
  bool InRigidGroup(int32_t i) const;

  b2World* m_world;
  std::vector<uint32_t> m_flags;
  std::vector<b2Vec2> m_position;
  std::vector<b2Vec2> m_velocity;
  std::vector<PhysicsParticleColour> m_colour;
  std::vector<int32_t> m_category;
  std::vector<int32_t> m_group;  // slot, or -1
  std::vector<std::unique_ptr<Group>> m_groups;

  ShapeKind m_shape = ShapeKind::None;
  float m_circleRadius = 0.0f;
  std::vector<b2Vec2> m_points;

  // Neighbour grid scratch: particle indices sorted by cell.
  std::vector<std::pair<uint64_t, int32_t>> m_cells;
  // This step's position pushes out of overlaps.
  std::vector<b2Vec2> m_push;
};
