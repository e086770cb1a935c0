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
}

void CPhysicsParticles::Delete(int32_t index) {
  if (Valid(index)) m_flags[index] |= PhysicsParticleFlag::kZombie;
}

void CPhysicsParticles::DeleteInShape(const b2Shape& shape, const b2Transform& transform) {
  for (int32_t i = 0; i < Count(); ++i)
    if (shape.TestPoint(transform, m_position[i])) m_flags[i] |= PhysicsParticleFlag::kZombie;
}

void CPhysicsParticles::SetFlags(int32_t index, uint32_t flags) {
  if (Valid(index)) m_flags[index] = flags;
}

void CPhysicsParticles::SetCategoryFlags(int32_t category, uint32_t flags) {
  for (int32_t i = 0; i < Count(); ++i)
    if (category == 0 || m_category[i] == category) m_flags[i] = flags;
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
  if (stride > 0.0f && std::isfinite(stride)) {
    const float x0 = std::floor(box.lowerBound.x / stride) * stride;
    const float y0 = std::floor(box.lowerBound.y / stride) * stride;
    for (float y = y0; y < box.upperBound.y; y += stride) {
      for (float x = x0; x < box.upperBound.x; x += stride) {
        const b2Vec2 local(x, y);
        if (!shape->TestPoint(identity, local)) continue;
        if (maxCount > 0 && Count() >= maxCount) break;
        const b2Vec2 p = b2Mul(place, local);
        const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
        Append(def.flags, p, v, def.colour, def.category, slot);
      }
    }
  }
  group->count = Count() - group->first;
  m_groups[slot] = std::move(group);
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
  for (int32_t& g : m_group)
    if (g == from) g = to;
  m_groups[to]->groupFlags |= m_groups[from]->groupFlags;
  m_groups[from].reset();
  RebuildRanges();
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
}

int32_t CPhysicsParticles::GroupCount(int32_t slot) const { return GroupExists(slot) ? m_groups[slot]->count : 0; }
int32_t CPhysicsParticles::GroupFirst(int32_t slot) const { return GroupExists(slot) ? m_groups[slot]->first : 0; }
uint32_t CPhysicsParticles::GroupFlags(int32_t slot) const {
  return GroupExists(slot) ? m_groups[slot]->groupFlags : 0u;
}
void CPhysicsParticles::SetGroupFlags(int32_t slot, uint32_t flags) {
  if (GroupExists(slot)) m_groups[slot]->groupFlags = flags;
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
  size_t kept = 0;
  for (size_t i = 0; i < m_flags.size(); ++i) {
    if ((m_flags[i] & PhysicsParticleFlag::kZombie) != 0) continue;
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
  RebuildRanges();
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
  for (int32_t i = 0; i < Count(); ++i)
    if ((m_flags[i] & PhysicsParticleFlag::kWall) == 0) m_velocity[i] += dv;
  Interact(dt);
  MoveRigidGroups(dt);
  Collide(dt);
}

// Neighbours from a grid of one-diameter cells: pairs closer than a diameter push apart and lose
// the approaching part of their relative velocity in proportion to the damping.
void CPhysicsParticles::Interact(float dt) {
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
  const float mixRate = 0.5f;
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
          const float approach = b2Dot(m_velocity[j] - m_velocity[i], normal);
          if (approach < 0.0f) {
            const float change = -std::min(damping, 1.0f) * approach;
            m_velocity[i] -= (change * shareI) * normal;
            m_velocity[j] += (change * shareJ) * normal;
          }
          // The overlap is pushed out of the positions only: as velocity it would keep a pile
          // boiling long after it landed.
          const float push = kPressure * (diameter - dist);
          m_push[i] -= (push * shareI) * normal;
          m_push[j] += (push * shareJ) * normal;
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
    if ((m_flags[i] & PhysicsParticleFlag::kWall) != 0 || InRigidGroup(i)) continue;
    b2Vec2 p0 = m_position[i];
    if (m_world != nullptr && m_world->GetBodyCount() > 0) {
      InsideQuery inside(p0);
      b2AABB at{p0, p0};
      m_world->QueryAABB(&inside, at);
      if (inside.found != nullptr) {
        b2Vec2 n;
        p0 = PushOut(inside.found, p0, &n);
        const float vn = b2Dot(m_velocity[i], n);
        if (vn < 0.0f) m_velocity[i] -= vn * n;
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
      const b2Vec2 tangent = m_velocity[i] - vn * n;
      m_velocity[i] = (1.0f - std::clamp(cast.hit->GetFriction(), 0.0f, 1.0f)) * tangent;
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
