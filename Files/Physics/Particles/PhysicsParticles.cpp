#include "Files/Physics/Particles/PhysicsParticles.h"

#include <algorithm>
#include <cmath>

#include "Files/Buffer/IBuffer.h"
#include "Files/Physics/PhysicsWorld.h"

namespace {

constexpr size_t kPolygonPoints = 8;
constexpr float kWeld = 0.5f * b2_linearSlop;
// How much of a pair's overlap one step pushes apart.
constexpr float kPressure = 0.5f;

// The behaviours' strengths. Each is the particle system's default, which no script can change;
// a group's own strength scales its springs and triangles on top.
struct Strengths {
  // The particle system's default spring strength: the part of a bond's stretch one step takes
  // back at each end.
  float spring;
  // The particle system's default elastic strength: the part of the way back to a triangle's
  // rest shape one step moves each corner.
  float elastic;
  // The particle system's default viscous strength: the part of a neighbour's relative velocity
  // one step shares, times the pair's weight.
  float viscous;
  // The particle system's default powder strength: the part of two grains' overlap (nearer than
  // the spacing a group is made at) one step pushes apart.
  float powder;
  // The particle system's default surface tension strengths: the pressure-like part (pushing
  // where the pair's weights are above those of a group's inside and pulling where below) and the
  // part along the surface's normal, in particle diameters a step.
  float tensionPressure;
  float tensionNormal;
  // The particle system's default ejection strength: the part of an outside particle's depth in
  // a solid group one step pushes it out, times the pair's weight.
  float ejection;
  // The particle system's default colour mixing strength: the part of the way to the pair's mean
  // colour one step moves each.
  float colourMixing;
};
constexpr Strengths kStrength{0.25f, 0.25f, 0.25f, 0.5f, 0.1f, 0.2f, 0.5f, 0.5f};
// A grain's grip on another: their slide in a step goes only as far as this many times how hard
// they press together (a friction coefficient of one), so a heap keeps a slope.
constexpr float kPowderGrip = 1.0f;
// The spacing a group is made at, in diameters: grains push apart only nearer than it.
constexpr float kGrainSpacing = 0.75f;
// How many times over a step the grains' approach is taken from each pair.
constexpr int kPowderRounds = 8;

// A polygon the library's Set accepts: 3 to 8 finite points, 3 or more after welding, with area.
bool PolygonAccepted(const std::vector<b2Vec2>& points) {
  if (points.size() < 3 || points.size() > kPolygonPoints) return false;
  std::vector<b2Vec2> kept;
  for (const b2Vec2& p : points) {
    if (!Physics_Finite(p.x) || !Physics_Finite(p.y)) return false;
    bool unique = true;
    for (const b2Vec2& q : kept) unique = unique && b2DistanceSquared(p, q) >= kWeld * kWeld;
    if (unique) kept.push_back(p);
  }
  float largest = 0.0f;
  for (size_t i = 0; i < kept.size(); ++i)
    for (size_t j = i + 1; j < kept.size(); ++j)
      for (size_t k = j + 1; k < kept.size(); ++k)
        largest = std::max(largest, 0.5f * std::fabs(b2Cross(kept[j] - kept[i], kept[k] - kept[i])));
  return kept.size() >= 3 && largest > 4.0f * b2_epsilon;
}

uint64_t CellKey(int32_t cx, int32_t cy) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

int32_t CellOf(float v, float size) {
  const float c = std::floor(v / size);
  return static_cast<int32_t>(std::clamp(c, -1.0e9f, 1.0e9f));
}

}  // namespace

int32_t CPhysicsParticles::Create(uint32_t flags, b2Vec2 p, b2Vec2 v, PhysicsParticleColour c, int32_t category) {
  if (maxCount > 0 && Count() >= maxCount) return -1;
  Append(flags, p, v, c, category, -1);
  return Count() - 1;
}

void CPhysicsParticles::Append(uint32_t flags, b2Vec2 p, b2Vec2 v, PhysicsParticleColour c, int32_t category,
                               int32_t group) {
  m_flags.push_back(flags);
  m_position.push_back(p);
  m_velocity.push_back(v);
  m_colour.push_back(c);
  m_category.push_back(category);
  m_group.push_back(group);
  m_made.push_back(-1);
  m_resting.push_back(0);
}

void CPhysicsParticles::Delete(int32_t index) {
  if (Valid(index)) m_flags[index] |= PhysicsParticleFlag::kZombie;
}

void CPhysicsParticles::DeleteInShape(const b2Shape& shape, const b2Transform& transform) {
  for (int32_t i = 0; i < Count(); ++i)
    if (shape.TestPoint(transform, m_position[i])) m_flags[i] |= PhysicsParticleFlag::kZombie;
}

void CPhysicsParticles::SetFlags(int32_t index, uint32_t flags) {
  if (!Valid(index)) return;
  m_flags[index] = flags;
  // Only a grain rests: what stops being one gets gravity from the next step on.
  if ((flags & PhysicsParticleFlag::kPowder) == 0) m_resting[index] = 0;
}

void CPhysicsParticles::SetCategoryFlags(int32_t category, uint32_t flags) {
  for (int32_t i = 0; i < Count(); ++i)
    if (category == 0 || m_category[i] == category) SetFlags(i, flags);
}

// ---- Groups ----

void CPhysicsParticles::SetCircle(float r) {
  m_shape = ShapeKind::Circle;
  m_circleRadius = std::fabs(r);
  m_points.clear();
}

void CPhysicsParticles::SetBox(float hw, float hh) {
  m_shape = ShapeKind::Polygon;
  m_points = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
}

void CPhysicsParticles::SetPolygon() {
  m_shape = ShapeKind::Polygon;
  m_points.clear();
}

void CPhysicsParticles::AddPoint(b2Vec2 point) {
  if (m_shape == ShapeKind::Polygon && m_points.size() < kPolygonPoints) m_points.push_back(point);
}

bool CPhysicsParticles::PolygonOk() const { return PolygonAccepted(m_points); }

int32_t CPhysicsParticles::EndGroup() {
  std::unique_ptr<b2Shape> shape;
  if (m_shape == ShapeKind::Circle) {
    if (!Physics_Finite(m_circleRadius)) {
      Physics_Refuse("particle group circle radius is finite");
      return -1;
    }
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = m_circleRadius;
    shape = std::move(circle);
  } else if (m_shape == ShapeKind::Polygon) {
    if (!PolygonAccepted(m_points)) {
      Physics_Refuse("particle group polygon has 3 to 8 finite points enclosing an area after welding");
      return -1;
    }
    auto polygon = std::make_unique<b2PolygonShape>();
    const std::vector<b2Vec2> copy = m_points;
    polygon->Set(copy.data(), static_cast<int32>(copy.size()));
    shape = std::move(polygon);
  } else {
    Physics_Refuse("a particle group has a shape (circle, box or polygon) before it ends");
    return -1;
  }

  int32_t slot = -1;
  for (size_t i = 0; i < m_groups.size() && slot < 0; ++i)
    if (m_groups[i] == nullptr) slot = static_cast<int32_t>(i);
  if (slot < 0) {
    slot = GroupCapacity();
    m_groups.resize(static_cast<size_t>((GroupCapacity() * 3 + 3) / 2));
  }
  auto group = std::make_unique<Group>();
  group->first = Count();
  group->groupFlags = def.groupFlags;
  group->position = def.position;
  group->angle = def.angle;

  const float stride = 1.5f * radius;
  b2AABB box;
  shape->ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), 0);
  const b2Transform place(def.position, b2Rot(def.angle));
  const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
  // Each particle's place in the grid it is made on, for the bonds and triangles.
  std::vector<std::pair<int32_t, int32_t>> lattice;
  if (stride > 0.0f && std::isfinite(stride)) {
    const float x0 = std::floor(box.lowerBound.x / stride) * stride;
    const float y0 = std::floor(box.lowerBound.y / stride) * stride;
    int32_t row = 0;
    for (float y = y0; y < box.upperBound.y; y += stride, ++row) {
      int32_t column = 0;
      for (float x = x0; x < box.upperBound.x; x += stride, ++column) {
        const b2Vec2 local(x, y);
        if (!shape->TestPoint(identity, local)) continue;
        if (maxCount > 0 && Count() >= maxCount) break;
        const b2Vec2 p = b2Mul(place, local);
        const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
        Append(def.flags, p, v, def.colour, def.category, slot);
        lattice.emplace_back(column, row);
      }
    }
  }
  group->count = Count() - group->first;
  const int32_t first = group->first;
  m_groups[slot] = std::move(group);
  if ((def.flags & (PhysicsParticleFlag::kSpring | PhysicsParticleFlag::kElastic)) != 0)
    MakeBondsAndTriangles(first, lattice, def.strength);
  m_depthsStale = true;
  return slot;
}

bool CPhysicsParticles::GroupExists(int32_t slot) const {
  return slot >= 0 && slot < GroupCapacity() && m_groups[slot] != nullptr;
}

void CPhysicsParticles::JoinGroups(int32_t to, int32_t from) {
  if (!GroupExists(to) || !GroupExists(from) || to == from) return;
  // A stable reorder: "from" follows the last particle of "to", all else keeps its order.
  std::vector<int32_t> order;
  order.reserve(m_flags.size());
  const Group& target = *m_groups[to];
  const int32_t insertAfter = target.count > 0 ? target.first + target.count - 1 : -1;
  auto appendFrom = [&] {
    for (int32_t i = 0; i < Count(); ++i)
      if (m_group[i] == from) order.push_back(i);
  };
  if (insertAfter < 0) appendFrom();
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_group[i] == from) continue;
    order.push_back(i);
    if (i == insertAfter) appendFrom();
  }
  auto permute = [&](auto& v) {
    auto old = v;
    for (size_t k = 0; k < order.size(); ++k) v[k] = old[order[k]];
  };
  permute(m_flags);
  permute(m_position);
  permute(m_velocity);
  permute(m_colour);
  permute(m_category);
  permute(m_group);
  permute(m_made);
  permute(m_resting);
  for (int32_t& g : m_group)
    if (g == from) g = to;
  m_groups[to]->groupFlags |= m_groups[from]->groupFlags;
  m_groups[from].reset();
  RebuildRanges();
  std::vector<int32_t> newIndex(order.size());
  for (size_t k = 0; k < order.size(); ++k) newIndex[order[k]] = static_cast<int32_t>(k);
  Renumber(newIndex);
}

void CPhysicsParticles::DeleteGroup(int32_t slot) {
  if (!GroupExists(slot)) return;
  for (int32_t i = 0; i < Count(); ++i) {
    if (m_group[i] == slot) {
      m_flags[i] |= PhysicsParticleFlag::kZombie;
      m_group[i] = -1;
    }
  }
  m_groups[slot].reset();
  m_depthsStale = true;
}

int32_t CPhysicsParticles::GroupCount(int32_t slot) const { return GroupExists(slot) ? m_groups[slot]->count : 0; }
int32_t CPhysicsParticles::GroupFirst(int32_t slot) const { return GroupExists(slot) ? m_groups[slot]->first : 0; }
uint32_t CPhysicsParticles::GroupFlags(int32_t slot) const {
  return GroupExists(slot) ? m_groups[slot]->groupFlags : 0u;
}
void CPhysicsParticles::SetGroupFlags(int32_t slot, uint32_t flags) {
  if (!GroupExists(slot)) return;
  m_groups[slot]->groupFlags = flags;
  m_depthsStale = true;
}
float CPhysicsParticles::GroupMass(int32_t slot) const { return static_cast<float>(GroupCount(slot)) * ParticleMass(); }

b2Vec2 CPhysicsParticles::GroupCentre(int32_t slot) const {
  const int32_t n = GroupCount(slot);
  b2Vec2 sum(0.0f, 0.0f);
  for (int32_t i = 0; i < n; ++i) sum += m_position[m_groups[slot]->first + i];
  return n > 0 ? (1.0f / static_cast<float>(n)) * sum : sum;
}

b2Vec2 CPhysicsParticles::GroupLinearVelocity(int32_t slot) const {
  const int32_t n = GroupCount(slot);
  b2Vec2 sum(0.0f, 0.0f);
  for (int32_t i = 0; i < n; ++i) sum += m_velocity[m_groups[slot]->first + i];
  return n > 0 ? (1.0f / static_cast<float>(n)) * sum : sum;
}

float CPhysicsParticles::GroupInertia(int32_t slot) const {
  const int32_t n = GroupCount(slot);
  const b2Vec2 c = GroupCentre(slot);
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += ParticleMass() * (m_position[m_groups[slot]->first + i] - c).LengthSquared();
  return sum;
}

float CPhysicsParticles::GroupAngularVelocity(int32_t slot) const {
  const float inertia = GroupInertia(slot);
  if (!(inertia > 0.0f)) return 0.0f;
  const int32_t n = GroupCount(slot);
  const b2Vec2 c = GroupCentre(slot);
  const b2Vec2 v = GroupLinearVelocity(slot);
  float sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = m_groups[slot]->first + i;
    sum += ParticleMass() * b2Cross(m_position[k] - c, m_velocity[k] - v);
  }
  return sum / inertia;
}

b2Vec2 CPhysicsParticles::GroupPosition(int32_t slot) const {
  return GroupCount(slot) > 0 ? m_groups[slot]->position : b2Vec2(0.0f, 0.0f);
}
float CPhysicsParticles::GroupAngle(int32_t slot) const { return GroupCount(slot) > 0 ? m_groups[slot]->angle : 0.0f; }

// ---- Step ----

void CPhysicsParticles::RemoveZombies() {
  const bool renumber = !m_bonds.empty() || !m_triangles.empty();
  std::vector<int32_t> newIndex;
  if (renumber) newIndex.assign(m_flags.size(), -1);
  size_t kept = 0;
  for (size_t i = 0; i < m_flags.size(); ++i) {
    if ((m_flags[i] & PhysicsParticleFlag::kZombie) != 0) continue;
    if (renumber) newIndex[i] = static_cast<int32_t>(kept);
    m_resting[kept] = m_resting[i];
    m_made[kept] = m_made[i];
    m_flags[kept] = m_flags[i];
    m_position[kept] = m_position[i];
    m_velocity[kept] = m_velocity[i];
    m_colour[kept] = m_colour[i];
    m_category[kept] = m_category[i];
    m_group[kept] = m_group[i];
    ++kept;
  }
  if (kept == m_flags.size()) return;
  m_flags.resize(kept);
  m_position.resize(kept);
  m_velocity.resize(kept);
  m_colour.resize(kept);
  m_category.resize(kept);
  m_group.resize(kept);
  m_made.resize(kept);
  m_resting.resize(kept);
  RebuildRanges();
  m_depthsStale = true;
  if (renumber) Renumber(newIndex);
}

void CPhysicsParticles::RebuildRanges() {
  for (auto& g : m_groups)
    if (g) g->count = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t s = m_group[i];
    if (!GroupExists(s)) continue;
    Group& g = *m_groups[s];
    if (g.count == 0) g.first = i;
    ++g.count;
  }
}

void CPhysicsParticles::Step(float dt, b2Vec2 gravity) {
  RemoveZombies();
  m_push.clear();
  if (m_flags.empty() || !(dt > 0.0f)) return;
  const b2Vec2 dv = (dt * gravityScale) * gravity;
  uint32_t present = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    present |= m_flags[i];
    if ((m_flags[i] & PhysicsParticleFlag::kWall) == 0 && !Resting(i)) m_velocity[i] += dv;
  }
  bool solid = false;
  for (const auto& g : m_groups)
    solid = solid || (g != nullptr && g->count > 0 && (g->groupFlags & PhysicsParticleGroupFlag::kSolid) != 0);
  if (solid && (m_depthsStale || m_depth.size() != m_flags.size())) UpdateDepths();
  // Water alone needs no pass after the first: its motion is that pass's alone.
  Interact(dt, solid || (present & (PhysicsParticleFlag::kViscous | PhysicsParticleFlag::kTensile)) != 0);
  if (!m_grains.empty()) Grip(dt);
  if ((present & PhysicsParticleFlag::kViscous) != 0) Viscous();
  if ((present & PhysicsParticleFlag::kTensile) != 0) Tension(dt);
  if (solid) Eject();
  if (!m_bonds.empty()) Springs(dt);
  if (!m_triangles.empty()) Elastic(dt);
  MoveRigidGroups(dt);
  Collide(dt);
}

// Neighbours from a grid of one-diameter cells: pairs closer than a diameter push apart and lose
// the approaching part of their relative velocity in proportion to the damping. Powder grains
// push apart only where closer than a group's spacing, and grip each other; a pair made in one
// spring or elastic group is left to its bonds and triangles. With keepContacts the pairs are
// kept for the passes after this one.
void CPhysicsParticles::Interact(float dt, bool keepContacts) {
  const float diameter = 2.0f * radius;
  if (!(diameter > 0.0f) || !std::isfinite(diameter)) return;
  const int32_t n = Count();
  m_cells.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    m_cells[i] = {CellKey(CellOf(m_position[i].x, diameter), CellOf(m_position[i].y, diameter)), i};
  std::sort(m_cells.begin(), m_cells.end());
  auto findCell = [&](uint64_t key) {
    return std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(key, int32_t{-1}));
  };
  const float d2 = diameter * diameter;
  m_push.assign(static_cast<size_t>(n), b2Vec2(0.0f, 0.0f));
  m_contacts.clear();
  m_grains.clear();
  const float mixRate = kStrength.colourMixing;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t cx = CellOf(m_position[i].x, diameter);
    const int32_t cy = CellOf(m_position[i].y, diameter);
    for (int32_t oy = -1; oy <= 1; ++oy) {
      for (int32_t ox = -1; ox <= 1; ++ox) {
        const uint64_t key = CellKey(cx + ox, cy + oy);
        for (auto it = findCell(key); it != m_cells.end() && it->first == key; ++it) {
          const int32_t j = it->second;
          if (j <= i) continue;
          const b2Vec2 delta = m_position[j] - m_position[i];
          const float dist2 = delta.LengthSquared();
          if (dist2 >= d2) continue;
          const bool sameRigid = m_group[i] >= 0 && m_group[i] == m_group[j] && GroupExists(m_group[i]) &&
                                 (m_groups[m_group[i]]->groupFlags & PhysicsParticleGroupFlag::kRigid) != 0;
          if (sameRigid) continue;
          const float dist = std::sqrt(dist2);
          const b2Vec2 normal = dist > b2_epsilon ? (1.0f / dist) * delta : b2Vec2(0.0f, 1.0f);
          const bool wallI = (m_flags[i] & PhysicsParticleFlag::kWall) != 0;
          const bool wallJ = (m_flags[j] & PhysicsParticleFlag::kWall) != 0;
          if (wallI && wallJ) continue;
          const float shareI = wallI ? 0.0f : wallJ ? 1.0f : 0.5f;
          const float shareJ = 1.0f - shareI;
          if (((m_flags[i] | m_flags[j]) & PhysicsParticleFlag::kPowder) != 0) {
            Powder(i, j, normal, dist, diameter, shareI, dt);
          } else {
            const float approach = b2Dot(m_velocity[j] - m_velocity[i], normal);
            if (approach < 0.0f) {
              const float change = -std::min(damping, 1.0f) * approach;
              m_velocity[i] -= (change * shareI) * normal;
              m_velocity[j] += (change * shareJ) * normal;
            }
            // The overlap is pushed out of the positions only: as velocity it would keep a pile
            // boiling long after it landed.
            if (m_made[i] < 0 || m_made[i] != m_made[j]) {
              const float push = kPressure * (diameter - dist);
              m_push[i] -= (push * shareI) * normal;
              m_push[j] += (push * shareJ) * normal;
            }
          }
          if (keepContacts) m_contacts.push_back({i, j, 1.0f - dist / diameter, normal});
          if ((m_flags[i] & m_flags[j] & PhysicsParticleFlag::kColourMixing) != 0) {
            PhysicsParticleColour& a = m_colour[i];
            PhysicsParticleColour& b = m_colour[j];
            auto mix = [mixRate](uint8_t& x, uint8_t& y) {
              const int sum = x + y;
              const int mid = sum / 2;
              x = static_cast<uint8_t>(x + static_cast<int>(mixRate * static_cast<float>(mid - x)));
              y = static_cast<uint8_t>(y + static_cast<int>(mixRate * static_cast<float>(mid - y)));
            };
            mix(a.r, b.r);
            mix(a.g, b.g);
            mix(a.b, b.b);
            mix(a.a, b.a);
          }
        }
      }
    }
  }
}

// Grains lose their approach as water does but push apart only where closer than the spacing a
// group is made at, so no pressure from the rest of a heap presses it flat; each pair is kept for
// the grip once all pushes are known.
void CPhysicsParticles::Powder(int32_t i, int32_t j, b2Vec2 normal, float dist, float diameter, float shareI,
                               float dt) {
  const float shareJ = 1.0f - shareI;
  const float approach = b2Dot(m_velocity[j] - m_velocity[i], normal);
  float change = 0.0f;
  if (approach < 0.0f) {
    change = -std::min(damping, 1.0f) * approach;
    m_velocity[i] -= (change * shareI) * normal;
    m_velocity[j] += (change * shareJ) * normal;
  }
  const float push = kStrength.powder * std::max(0.0f, kGrainSpacing * diameter - dist);
  m_push[i] -= (push * shareI) * normal;
  m_push[j] += (push * shareJ) * normal;
  m_grains.push_back({i, j, shareI, normal, push + change * dt});
}

// Grains grip: the sliding part of a pair's move this step (velocity and push) goes as far as the
// grip times how hard they press (the push and the approach taken as a move) allows, so a heap
// holds its slope.
void CPhysicsParticles::Grip(float dt) {
  // Grains on a fixture hold those above them: the approach goes from each pair, the resting one
  // not moving, a few times over so that it reaches up a heap.
  for (int round = 0; round < kPowderRounds; ++round) {
    for (const Grain& g : m_grains) {
      const bool restI = Resting(g.i), restJ = Resting(g.j);
      if (restI == restJ && round == 0) continue;
      // A wall keeps its share of nothing; otherwise a resting grain does not move.
      const bool wall = g.shareI != 0.5f;
      const float shareI = wall || restI == restJ ? g.shareI : restI ? 0.0f : 1.0f;
      const float approach = b2Dot(m_velocity[g.j] - m_velocity[g.i], g.normal);
      if (approach >= 0.0f) continue;
      m_velocity[g.i] += (approach * shareI) * g.normal;
      m_velocity[g.j] -= (approach * (1.0f - shareI)) * g.normal;
    }
  }
  for (const Grain& g : m_grains) {
    const b2Vec2 move = (dt * m_velocity[g.j] + m_push[g.j]) - (dt * m_velocity[g.i] + m_push[g.i]);
    const b2Vec2 slide = move - b2Dot(move, g.normal) * g.normal;
    const float length = slide.Length();
    if (!(length > b2_epsilon)) continue;
    const float hold = std::min(1.0f, kPowderGrip * g.press / length);
    const b2Vec2 take = hold * slide;
    m_push[g.i] += g.shareI * take;
    m_push[g.j] -= (1.0f - g.shareI) * take;
    const b2Vec2 relative = m_velocity[g.j] - m_velocity[g.i];
    const b2Vec2 sliding = hold * (relative - b2Dot(relative, g.normal) * g.normal);
    m_velocity[g.i] += g.shareI * sliding;
    m_velocity[g.j] -= (1.0f - g.shareI) * sliding;
  }
}

// A spring group's neighbours (closer than a diameter on the grid it is made on) are joined by
// bonds at their distance; an elastic group's grid squares become two triangles each (or the one
// a shape's edge leaves). Both act only between particles made together.
void CPhysicsParticles::MakeBondsAndTriangles(int32_t first, const std::vector<std::pair<int32_t, int32_t>>& lattice,
                                              float strength) {
  std::vector<std::pair<uint64_t, int32_t>> at;
  at.reserve(lattice.size());
  for (size_t k = 0; k < lattice.size(); ++k)
    at.emplace_back(CellKey(lattice[k].first, lattice[k].second), first + static_cast<int32_t>(k));
  std::sort(at.begin(), at.end());
  auto find = [&](int32_t column, int32_t row) {
    const uint64_t key = CellKey(column, row);
    const auto it = std::lower_bound(at.begin(), at.end(), std::make_pair(key, int32_t{-1}));
    return it != at.end() && it->first == key ? it->second : -1;
  };
  const int32_t made = m_madeSerial++;
  const float diameter = 2.0f * radius;
  for (size_t k = 0; k < lattice.size(); ++k) {
    const int32_t a = first + static_cast<int32_t>(k);
    m_made[a] = made;
    const auto [column, row] = lattice[k];
    if ((m_flags[a] & PhysicsParticleFlag::kSpring) != 0) {
      for (const auto& [dx, dy] : {std::pair{1, 0}, {0, 1}, {1, 1}, {-1, 1}}) {
        const int32_t b = find(column + dx, row + dy);
        if (b < 0 || (m_flags[b] & PhysicsParticleFlag::kSpring) == 0) continue;
        const float rest = b2Distance(m_position[a], m_position[b]);
        if (rest < diameter) m_bonds.push_back({a, b, rest, strength});
      }
    }
    if ((m_flags[a] & PhysicsParticleFlag::kElastic) != 0) {
      const int32_t right = find(column + 1, row);
      const int32_t below = find(column, row + 1);
      const int32_t across = find(column + 1, row + 1);
      auto add = [&](int32_t p, int32_t q, int32_t r) {
        if (p < 0 || q < 0 || r < 0) return;
        const b2Vec2 centre = (1.0f / 3.0f) * (m_position[p] + m_position[q] + m_position[r]);
        m_triangles.push_back(
            {p, q, r, m_position[p] - centre, m_position[q] - centre, m_position[r] - centre, strength});
      };
      if (right >= 0 && below >= 0 && across >= 0) {
        add(a, right, across);
        add(a, across, below);
      } else {
        add(a, right, across >= 0 ? across : below);
        if (right < 0) add(a, across, below);
      }
      // A square whose top-left corner is missing, from its bottom-right one.
      if (find(column - 1, row - 1) < 0) add(find(column, row - 1), a, find(column - 1, row));
    }
  }
}

void CPhysicsParticles::Renumber(const std::vector<int32_t>& newIndex) {
  auto to = [&](int32_t& i) { return (i = newIndex[i]) >= 0; };
  std::erase_if(m_bonds, [&](Bond& b) { return !(to(b.a) & to(b.b)); });
  std::erase_if(m_triangles, [&](Triangle& t) { return !(to(t.a) & to(t.b) & to(t.c)); });
  m_depthsStale = true;
}

// Each particle of a solid group gets its depth in the group: a radius on its surface (where its
// neighbours in the group lie to one side), and inside the shortest way to the surface through
// neighbours. Other particles have none.
void CPhysicsParticles::UpdateDepths() {
  m_depthsStale = false;
  m_depth.assign(m_flags.size(), 0.0f);
  const float diameter = 2.0f * radius;
  if (!(diameter > 0.0f) || !std::isfinite(diameter)) return;
  std::vector<std::pair<uint64_t, int32_t>> cells;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<b2Vec2> side;
  std::vector<int32_t> count;
  for (const auto& g : m_groups) {
    if (g == nullptr || g->count == 0 || (g->groupFlags & PhysicsParticleGroupFlag::kSolid) == 0) continue;
    const int32_t first = g->first;
    const int32_t end = g->first + g->count;
    cells.clear();
    pairs.clear();
    for (int32_t i = first; i < end; ++i)
      cells.emplace_back(CellKey(CellOf(m_position[i].x, diameter), CellOf(m_position[i].y, diameter)), i);
    std::sort(cells.begin(), cells.end());
    for (int32_t i = first; i < end; ++i) {
      const int32_t cx = CellOf(m_position[i].x, diameter);
      const int32_t cy = CellOf(m_position[i].y, diameter);
      for (int32_t oy = -1; oy <= 1; ++oy) {
        for (int32_t ox = -1; ox <= 1; ++ox) {
          const uint64_t key = CellKey(cx + ox, cy + oy);
          auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, int32_t{-1}));
          for (; it != cells.end() && it->first == key; ++it)
            if (it->second > i && b2DistanceSquared(m_position[i], m_position[it->second]) < diameter * diameter)
              pairs.emplace_back(i, it->second);
        }
      }
    }
    side.assign(static_cast<size_t>(g->count), b2Vec2(0.0f, 0.0f));
    count.assign(static_cast<size_t>(g->count), 0);
    for (const auto& [a, b] : pairs) {
      b2Vec2 n = m_position[b] - m_position[a];
      if (n.Normalize() < b2_epsilon) continue;
      side[a - first] += n;
      side[b - first] -= n;
      ++count[a - first];
      ++count[b - first];
    }
    for (int32_t i = first; i < end; ++i)
      m_depth[i] = count[i - first] < 3 || side[i - first].Length() >= 0.5f ? radius : b2_maxFloat;
    // Shortest ways inward; each round takes them one neighbour further.
    for (bool changed = true; changed;) {
      changed = false;
      for (const auto& [a, b] : pairs) {
        const float d = b2Distance(m_position[a], m_position[b]);
        if (m_depth[b] + d < m_depth[a]) {
          m_depth[a] = m_depth[b] + d;
          changed = true;
        }
        if (m_depth[a] + d < m_depth[b]) {
          m_depth[b] = m_depth[a] + d;
          changed = true;
        }
      }
    }
    // A group with no surface found (none of its particles are neighbours) is one layer deep.
    for (int32_t i = first; i < end; ++i)
      if (m_depth[i] == b2_maxFloat) m_depth[i] = radius;
  }
}

// Neighbours of which either is viscous share their relative velocity by the pair's weight.
void CPhysicsParticles::Viscous() {
  for (const Contact& c : m_contacts) {
    if (((m_flags[c.i] | m_flags[c.j]) & PhysicsParticleFlag::kViscous) == 0) continue;
    const b2Vec2 f = (kStrength.viscous * c.weight) * (m_velocity[c.j] - m_velocity[c.i]);
    if ((m_flags[c.i] & PhysicsParticleFlag::kWall) == 0) m_velocity[c.i] += f;
    if ((m_flags[c.j] & PhysicsParticleFlag::kWall) == 0) m_velocity[c.j] -= f;
  }
}

// Surface tension: a pair of which either is tensile is pushed apart where the two are more
// crowded than a group's inside and pulled together where less, and pulled together along the
// difference of their surfaces' normals (the weighted sums of the ways to their neighbours), so a
// body's surface draws in and rounds it.
void CPhysicsParticles::Tension(float dt) {
  const size_t n = m_flags.size();
  m_weight.assign(n, 0.0f);
  m_normalSum.assign(n, b2Vec2(0.0f, 0.0f));
  for (const Contact& c : m_contacts) {
    m_weight[c.i] += c.weight;
    m_weight[c.j] += c.weight;
    m_normalSum[c.i] += c.weight * c.normal;
    m_normalSum[c.j] -= c.weight * c.normal;
  }
  const float critical = 2.0f * radius / dt;
  for (const Contact& c : m_contacts) {
    if (((m_flags[c.i] | m_flags[c.j]) & PhysicsParticleFlag::kTensile) == 0) continue;
    const float h = m_weight[c.i] + m_weight[c.j];
    const b2Vec2 s = m_normalSum[c.j] - m_normalSum[c.i];
    const float fn =
        (kStrength.tensionPressure * (h - 2.0f) + kStrength.tensionNormal * b2Dot(s, c.normal)) * c.weight * critical;
    const b2Vec2 f = fn * c.normal;
    if ((m_flags[c.i] & PhysicsParticleFlag::kWall) == 0) m_velocity[c.i] -= f;
    if ((m_flags[c.j] & PhysicsParticleFlag::kWall) == 0) m_velocity[c.j] += f;
  }
}

// A particle that is not of a solid group but reaches into one is pushed out by its neighbour's
// depth in the group.
void CPhysicsParticles::Eject() {
  auto solidGroup = [&](int32_t i) {
    return GroupExists(m_group[i]) && (m_groups[m_group[i]]->groupFlags & PhysicsParticleGroupFlag::kSolid) != 0;
  };
  for (const Contact& c : m_contacts) {
    if (m_group[c.i] == m_group[c.j]) continue;
    if (solidGroup(c.i) && (m_flags[c.j] & PhysicsParticleFlag::kWall) == 0)
      m_push[c.j] += (kStrength.ejection * m_depth[c.i] * c.weight) * c.normal;
    if (solidGroup(c.j) && (m_flags[c.i] & PhysicsParticleFlag::kWall) == 0)
      m_push[c.i] -= (kStrength.ejection * m_depth[c.j] * c.weight) * c.normal;
  }
}

// Each bond takes back its part of the stretch or squeeze the pair would have after this step.
void CPhysicsParticles::Springs(float dt) {
  for (const Bond& b : m_bonds) {
    const b2Vec2 d = (m_position[b.b] + dt * m_velocity[b.b]) - (m_position[b.a] + dt * m_velocity[b.a]);
    const float r = d.Length();
    if (!(r > b2_epsilon)) continue;
    const b2Vec2 f = (kStrength.spring * b.strength * (b.rest - r) / (r * dt)) * d;
    if ((m_flags[b.a] & PhysicsParticleFlag::kWall) == 0) m_velocity[b.a] -= f;
    if ((m_flags[b.b] & PhysicsParticleFlag::kWall) == 0) m_velocity[b.b] += f;
  }
}

// Each triangle's corners move toward its rest shape turned to fit where they would be after
// this step.
void CPhysicsParticles::Elastic(float dt) {
  for (const Triangle& t : m_triangles) {
    const b2Vec2 pa = m_position[t.a] + dt * m_velocity[t.a];
    const b2Vec2 pb = m_position[t.b] + dt * m_velocity[t.b];
    const b2Vec2 pc = m_position[t.c] + dt * m_velocity[t.c];
    const b2Vec2 centre = (1.0f / 3.0f) * (pa + pb + pc);
    const b2Vec2 oa = pa - centre, ob = pb - centre, oc = pc - centre;
    const float s = b2Cross(t.ra, oa) + b2Cross(t.rb, ob) + b2Cross(t.rc, oc);
    const float c = b2Dot(t.ra, oa) + b2Dot(t.rb, ob) + b2Dot(t.rc, oc);
    const float length = std::sqrt(s * s + c * c);
    if (!(length > b2_epsilon)) continue;
    b2Rot turn;
    turn.s = s / length;
    turn.c = c / length;
    const float k = kStrength.elastic * t.strength / dt;
    if ((m_flags[t.a] & PhysicsParticleFlag::kWall) == 0) m_velocity[t.a] += k * (b2Mul(turn, t.ra) - oa);
    if ((m_flags[t.b] & PhysicsParticleFlag::kWall) == 0) m_velocity[t.b] += k * (b2Mul(turn, t.rb) - ob);
    if ((m_flags[t.c] & PhysicsParticleFlag::kWall) == 0) m_velocity[t.c] += k * (b2Mul(turn, t.rc) - oc);
  }
}

// A rigid group moves as one body: its particles take its mean velocity plus its rotation, and its
// transform follows.
void CPhysicsParticles::MoveRigidGroups(float dt) {
  for (int32_t s = 0; s < GroupCapacity(); ++s) {
    if (!GroupExists(s) || (m_groups[s]->groupFlags & PhysicsParticleGroupFlag::kRigid) == 0) continue;
    Group& g = *m_groups[s];
    if (g.count == 0) continue;
    const b2Vec2 v = GroupLinearVelocity(s);
    const float w = GroupAngularVelocity(s);
    const b2Vec2 c = GroupCentre(s);
    for (int32_t i = g.first; i < g.first + g.count; ++i)
      if ((m_flags[i] & PhysicsParticleFlag::kWall) == 0) m_velocity[i] = v + b2Cross(w, m_position[i] - c);
    g.position += dt * v;
    g.angle += dt * w;
  }
}

namespace {
// The nearest non-sensor fixture a move crosses.
class MoveCast : public b2RayCastCallback {
 public:
  float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
    if (fixture->IsSensor()) return -1.0f;
    hit = fixture;
    hitPoint = point;
    hitNormal = normal;
    hitFraction = fraction;
    return fraction;
  }
  b2Fixture* hit = nullptr;
  b2Vec2 hitPoint{0.0f, 0.0f};
  b2Vec2 hitNormal{0.0f, 0.0f};
  float hitFraction = 1.0f;
};

// The fixture a point lies in, if any (non-sensor).
class InsideQuery : public b2QueryCallback {
 public:
  explicit InsideQuery(b2Vec2 p) : point(p) {}
  bool ReportFixture(b2Fixture* fixture) override {
    if (fixture->IsSensor() || !fixture->TestPoint(point)) return true;
    found = fixture;
    return false;
  }
  b2Vec2 point;
  b2Fixture* found = nullptr;
};

// The nearest point outside the fixture's shape (a polygon's nearest face, a circle's rim), a
// slop beyond it, with the outward normal.
b2Vec2 PushOut(b2Fixture* fixture, b2Vec2 p, b2Vec2* normal) {
  const b2Transform& xf = fixture->GetBody()->GetTransform();
  const b2Shape* shape = fixture->GetShape();
  if (shape->GetType() == b2Shape::e_circle) {
    const auto* circle = static_cast<const b2CircleShape*>(shape);
    const b2Vec2 c = b2Mul(xf, circle->m_p);
    b2Vec2 d = p - c;
    if (d.Normalize() < b2_epsilon) d.Set(0.0f, -1.0f);
    *normal = d;
    return c + (circle->m_radius + b2_linearSlop) * d;
  }
  if (shape->GetType() == b2Shape::e_polygon) {
    const auto* polygon = static_cast<const b2PolygonShape*>(shape);
    const b2Vec2 local = b2MulT(xf, p);
    int32 best = 0;
    float bestSep = -b2_maxFloat;
    for (int32 k = 0; k < polygon->m_count; ++k) {
      const float sep = b2Dot(polygon->m_normals[k], local - polygon->m_vertices[k]);
      if (sep > bestSep) {
        bestSep = sep;
        best = k;
      }
    }
    const b2Vec2 n = polygon->m_normals[best];
    *normal = b2Mul(xf.q, n);
    return b2Mul(xf, local + (-bestSep + b2_linearSlop) * n);
  }
  *normal = b2Vec2(0.0f, 0.0f);
  return p;
}
}  // namespace

// Each move is tested against the fixtures it may cross: on a hit the particle stops a slop
// outside, loses its normal velocity, and a dynamic body takes the opposite impulse.
void CPhysicsParticles::Collide(float dt) {
  const float mass = ParticleMass();
  for (int32_t s = 0; s < GroupCapacity(); ++s)
    if (GroupExists(s) && (m_groups[s]->groupFlags & PhysicsParticleGroupFlag::kRigid) != 0) CollideRigid(s, dt);
  for (int32_t i = 0; i < Count(); ++i) {
    // The mark is this step's alone: set below only for a grain that lies on a fixture.
    m_resting[i] = 0;
    if ((m_flags[i] & PhysicsParticleFlag::kWall) != 0 || InRigidGroup(i)) continue;
    b2Vec2 p0 = m_position[i];
    const bool grain = (m_flags[i] & PhysicsParticleFlag::kPowder) != 0;
    if (m_world != nullptr && m_world->GetBodyCount() > 0) {
      InsideQuery inside(p0);
      b2AABB at{p0, p0};
      m_world->QueryAABB(&inside, at);
      if (inside.found != nullptr) {
        b2Vec2 n;
        p0 = PushOut(inside.found, p0, &n);
        const float vn = b2Dot(m_velocity[i], n);
        if (vn < 0.0f) m_velocity[i] -= vn * n;
        if (grain) m_resting[i] = 1;
      }
    }
    const b2Vec2 p1 =
        p0 + dt * m_velocity[i] + (i < static_cast<int32_t>(m_push.size()) ? m_push[i] : b2Vec2(0.0f, 0.0f));
    if (m_world == nullptr || m_world->GetBodyCount() == 0 || b2DistanceSquared(p0, p1) <= 0.0f) {
      m_position[i] = p1;
      continue;
    }
    MoveCast cast;
    m_world->RayCast(&cast, p0, p1);
    if (cast.hit == nullptr) {
      m_position[i] = p1;
      continue;
    }
    const b2Vec2 n = cast.hitNormal;
    const float vn = b2Dot(m_velocity[i], n);
    m_position[i] = cast.hitPoint + b2_linearSlop * n;
    if (vn < 0.0f) {
      // The normal part goes; the fixture's friction takes its share of the sliding part.
      // A grain stays where it lands; anything else keeps the part of its slide the friction leaves.
      const b2Vec2 tangent = m_velocity[i] - vn * n;
      if (grain) {
        m_resting[i] = 1;
        m_velocity[i].SetZero();
      } else {
        m_velocity[i] = (1.0f - std::clamp(cast.hit->GetFriction(), 0.0f, 1.0f)) * tangent;
      }
      b2Body* body = cast.hit->GetBody();
      if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse((mass * vn) * n, cast.hitPoint, true);
    }
  }
}

bool CPhysicsParticles::InRigidGroup(int32_t i) const {
  return GroupExists(m_group[i]) && (m_groups[m_group[i]]->groupFlags & PhysicsParticleGroupFlag::kRigid) != 0;
}

// A rigid group moves as far as its first particle to meet a fixture lets every one of them, so
// its shape holds; it then loses the velocity into that fixture.
void CPhysicsParticles::CollideRigid(int32_t slot, float dt) {
  const Group& g = *m_groups[slot];
  if (g.count == 0) return;
  b2Vec2 push(0.0f, 0.0f);
  for (int32_t i = g.first; i < g.first + g.count; ++i)
    if (i < static_cast<int32_t>(m_push.size())) push += m_push[i];
  push *= 1.0f / static_cast<float>(g.count);
  float fraction = 1.0f;
  b2Vec2 normal(0.0f, 0.0f);
  b2Fixture* hit = nullptr;
  for (int32_t i = g.first; i < g.first + g.count && m_world != nullptr && m_world->GetBodyCount() > 0; ++i) {
    const b2Vec2 d = dt * m_velocity[i] + push;
    if (d.LengthSquared() <= 0.0f) continue;
    MoveCast cast;
    m_world->RayCast(&cast, m_position[i], m_position[i] + d);
    if (cast.hit != nullptr && cast.hitFraction < fraction) {
      fraction = cast.hitFraction;
      normal = cast.hitNormal;
      hit = cast.hit;
    }
  }
  for (int32_t i = g.first; i < g.first + g.count; ++i) {
    if ((m_flags[i] & PhysicsParticleFlag::kWall) != 0) continue;
    m_position[i] += fraction * (dt * m_velocity[i] + push) + (hit != nullptr ? b2_linearSlop : 0.0f) * normal;
    const float vn = b2Dot(m_velocity[i], normal);
    if (hit != nullptr && vn < 0.0f) m_velocity[i] -= vn * normal;
  }
}

void CPhysicsParticles::Export(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end, float inverse) const {
  if (buffer == nullptr || first < 0 || first >= Count() || end < first || end > Count()) return;
  const int position = buffer->GetPosition();
  ScriptValue value;
  auto put = [&](int type, double v) {
    ScriptValue_SetReal(&value, v);
    buffer->Write(type, &value);
  };
  for (int32_t i = first; i < end; ++i) {
    if ((flags & 1u) != 0) put(BUFFER_U32, m_flags[i]);
    if ((flags & 2u) != 0) {
      put(BUFFER_F32, m_position[i].x * inverse);
      put(BUFFER_F32, m_position[i].y * inverse);
    }
    if ((flags & 4u) != 0) {
      put(BUFFER_F32, m_velocity[i].x * inverse);
      put(BUFFER_F32, m_velocity[i].y * inverse);
    }
    if ((flags & 8u) != 0) {
      const PhysicsParticleColour& c = m_colour[i];
      put(BUFFER_U32, static_cast<double>((static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
                                          (static_cast<uint32_t>(c.g) << 8) | c.b));
    }
    if ((flags & 16u) != 0) put(BUFFER_S32, m_category[i]);
  }
  ScriptValue_Free(&value);
  buffer->Seek(0, position);
}
