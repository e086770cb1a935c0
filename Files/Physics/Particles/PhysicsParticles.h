#pragma once
// The particles of a physics world: liquid-like points that step with the world after each of
// its sub-steps. One set of arrays holds every particle (indices 0 to count - 1); a group owns one
// contiguous range of them. Deleted particles are marked (the zombie flag) and leave at the start
// of the next step, so indices change only then. Lengths are metres here; the world converts.
//
// The behaviour flags scripts pass are kept as given, and the step acts on each: wall particles
// stay put, spring and elastic groups hold their shape with the bonds and triangles made with
// them, viscous neighbours share their velocity, powder grains pile up, tensile particles gather
// into drops, colours mix, rigid groups move as one body and solid groups keep others out.
#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

class IBuffer;

namespace PhysicsParticleFlag {
constexpr uint32_t kZombie = 2;
constexpr uint32_t kWall = 4;
constexpr uint32_t kSpring = 8;
constexpr uint32_t kElastic = 16;
constexpr uint32_t kViscous = 32;
constexpr uint32_t kPowder = 64;
constexpr uint32_t kTensile = 128;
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
  // A spring between two particles of a spring group, made with the group.
  struct Bond {
    int32_t a = 0, b = 0;
    float rest = 0.0f;
    float strength = 1.0f;
  };
  // Three neighbours of an elastic group and their rest places about their centre.
  struct Triangle {
    int32_t a = 0, b = 0, c = 0;
    b2Vec2 ra, rb, rc;
    float strength = 1.0f;
  };
  // A pair of neighbours closer than a diameter in this step, for the passes after the first.
  struct Contact {
    int32_t i = 0, j = 0;
    float weight = 0.0f;  // 1 at one place, 0 a diameter apart
    b2Vec2 normal;        // from i to j
  };
  enum class ShapeKind { None, Circle, Polygon };

  void Append(uint32_t flags, b2Vec2 p, b2Vec2 v, PhysicsParticleColour c, int32_t category, int32_t group);
  void RemoveZombies();
  void RebuildRanges();
  void Interact(float dt, bool keepContacts);
  void Powder(int32_t i, int32_t j, b2Vec2 normal, float dist, float diameter, float shareI, float dt);
  void Grip(float dt);
  void MakeBondsAndTriangles(int32_t first, const std::vector<std::pair<int32_t, int32_t>>& lattice, float strength);
  // The indices after particles leave or move: newIndex[old] is the new one, or -1 for a removed one.
  void Renumber(const std::vector<int32_t>& newIndex);
  void UpdateDepths();
  void Viscous();
  void Tension(float dt);
  void Eject();
  void Springs(float dt);
  void Elastic(float dt);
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
  // The spring or elastic group a particle was made in (a serial number), or -1: the overlap push
  // leaves such a pair to its bonds and triangles.
  std::vector<int32_t> m_made;
  std::vector<std::unique_ptr<Group>> m_groups;

  ShapeKind m_shape = ShapeKind::None;
  float m_circleRadius = 0.0f;
  std::vector<b2Vec2> m_points;

  // Neighbour grid scratch: particle indices sorted by cell.
  std::vector<std::pair<uint64_t, int32_t>> m_cells;
  // This step's position pushes out of overlaps.
  std::vector<b2Vec2> m_push;

  std::vector<Bond> m_bonds;
  std::vector<Triangle> m_triangles;
  int32_t m_madeSerial = 0;
  // Each particle's depth inside its solid group (0 outside one), made again when groups change.
  std::vector<float> m_depth;
  bool m_depthsStale = false;
  std::vector<Contact> m_contacts;
  // This step's pairs of which either is powder: i's share of a change and how hard they press.
  struct Grain {
    int32_t i = 0, j = 0;
    float shareI = 0.5f;
    b2Vec2 normal;
    float press = 0.0f;
  };
  std::vector<Grain> m_grains;
  // Per particle, moving with it as the others do: whether it is a powder grain that lay on a
  // fixture at the end of the last step (such a grain gets no gravity).
  std::vector<uint8_t> m_resting;
  bool Resting(int32_t i) const { return m_resting[i] != 0; }
  // Per particle: the sum of its contacts' weights and of their weighted normals (tension).
  std::vector<float> m_weight;
  std::vector<b2Vec2> m_normalSum;
};
