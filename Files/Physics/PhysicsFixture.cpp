// Fixture definitions: the shape and material a bind copies into a library fixture, and their
// registry by id. Shapes are kept as numbers and made into library shapes at each bind, checked
// first the way the library would check them, so a bad shape is refused instead of ending the
// process.
#include <cmath>
#include <cstdio>
#include <map>

#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/StartupList.h"
#include "Files/Object/Object.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Runner/Error.h"

namespace {

constexpr int kPolygonPoints = b2_maxPolygonVertices;
// The library welds polygon points closer than half the linear slop, and a chain's neighbouring
// points must be farther apart than the slop.
constexpr float kWeldDistance = 0.5f * b2_linearSlop;
constexpr float kConvexTolerance = -0.00001f;

// The map owns the definitions. Clearing it leaves lastId alone, so after ids 1 to 3 the next is 4
// and an old id does not come to mean a new fixture.
struct Registry {
  std::map<int32_t, std::unique_ptr<CPhysicsFixture>> byId;
  int32_t lastId = 0;
};
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

[[maybe_unused]] const bool g_startupListed = Startup_Register(
    StartupSlot::PhysicsTable, [] { TheRegistry().byId.clear(); }, PhysicsFixture_Clear);

const char* ObjectNameOf(const CInstance* owner) {
  return owner != nullptr ? Object_Name(owner->m_objectIndex) : "<undefined>";
}

// The points with the library's weld applied: later points within the weld distance of an
// earlier kept one are dropped.
std::vector<b2Vec2> Welded(const std::vector<b2Vec2>& points) {
  std::vector<b2Vec2> kept;
  for (const b2Vec2& p : points) {
    bool unique = true;
    // Compared with the kept points only: at a weld distance of 0.0025, points at x 0, 0.002 and
    // 0.004 keep the first and the third.
    for (const b2Vec2& q : kept) unique = unique && b2DistanceSquared(p, q) >= kWeldDistance * kWeldDistance;
    if (unique) kept.push_back(p);
  }
  return kept;
}

// A polygon the library accepts: 3 to 8 finite points, at least 3 after welding, enclosing an
// area (the hull's area is at least the largest triangle's).
bool PolygonAccepted(const std::vector<b2Vec2>& points) {
  if (points.size() < 3 || points.size() > kPolygonPoints) return false;
  for (const b2Vec2& p : points) {
    if (!Physics_Finite(p.x) || !Physics_Finite(p.y)) return false;
  }
  const std::vector<b2Vec2> kept = Welded(points);
  if (kept.size() < 3) return false;
  float largest = 0.0f;
  for (size_t i = 0; i < kept.size(); ++i)
    for (size_t j = i + 1; j < kept.size(); ++j)
      for (size_t k = j + 1; k < kept.size(); ++k)
        largest = std::max(largest, 0.5f * std::fabs(b2Cross(kept[j] - kept[i], kept[k] - kept[i])));
  // Points on one line give only zero triangles and fail here, while (0, 0), (2, 0) and (0, 1)
  // give an area of 1. The size limit above holds the triple loop to 56 triangles.
  return largest > 4.0f * b2_epsilon;
}

bool ChainAccepted(const std::vector<b2Vec2>& points, bool loop) {
  if (points.size() < (loop ? 3u : 2u)) return false;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!Physics_Finite(points[i].x) || !Physics_Finite(points[i].y)) return false;
    if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop) return false;
  }
  // A loop closes itself, so its last point must lie apart from the first too; repeating the first
  // point at the end is refused.
  return !loop || b2DistanceSquared(points.back(), points.front()) > b2_linearSlop * b2_linearSlop;
}

// One direction of a chain; an open chain's ghost vertices continue its end segments.
std::unique_ptr<b2Shape> MakeChain(const std::vector<b2Vec2>& points, bool loop) {
  auto chain = std::make_unique<b2ChainShape>();
  const int32 n = static_cast<int32>(points.size());
  if (loop) {
    chain->CreateLoop(points.data(), n);
  } else {
    // Each ghost mirrors the end point's neighbour about the end point, so the chain seems to run
    // straight on: (0, 0), (2, 0) gets (-2, 0) and (4, 0). This needs two points, which
    // ChainAccepted ensures.
    const b2Vec2 before = points[0] + (points[0] - points[1]);
    const b2Vec2 after = points[n - 1] + (points[n - 1] - points[n - 2]);
    chain->CreateChain(points.data(), n, before, after);
  }
  return chain;
}

}  // namespace

// Must come first in a shape setter, as it resets the loop flag and capacity that some set next.
// Radius and half sizes keep their old values, which MakeShapes does not read unless the shape
// matches.
void CPhysicsFixture::ClearShape(PhysicsShape shape) {
  m_shape = shape;
  m_points.clear();
  m_points.shrink_to_fit();
  m_capacity = 0;
  m_loop = false;
}

void CPhysicsFixture::SetCircleShape(float radius) {
  ClearShape(PhysicsShape::Circle);
  m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight) {
  ClearShape(PhysicsShape::Box);
  m_half = b2Vec2(halfWidth, halfHeight);
}

// Both points are stored at once, and MakeShapes indexes them without a size test; AddPoint
// changes only polygons and chains, so an edge keeps exactly two.
void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2) {
  ClearShape(PhysicsShape::Edge);
  m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
  m_capacity = 2;
}

void CPhysicsFixture::SetPolygonShape() {
  ClearShape(PhysicsShape::Polygon);
  m_capacity = kPolygonPoints;
  m_points.reserve(kPolygonPoints);
}

void CPhysicsFixture::SetChainShape(bool loop) {
  ClearShape(PhysicsShape::Chain);
  m_loop = loop;
  m_capacity = kPolygonPoints;
  m_points.reserve(kPolygonPoints);
}

// False has two meanings for a polygon: at 8 points nothing was added, but after a failed
// convexity check the new point stays in the list.
bool CPhysicsFixture::AddPoint(float x, float y) {
  if (m_shape == PhysicsShape::Polygon) {
    if (static_cast<int>(m_points.size()) >= kPolygonPoints) return false;
    m_points.emplace_back(x, y);
    return CheckConvex();
  }
  if (m_shape == PhysicsShape::Chain) {
    const int count = static_cast<int>(m_points.size());
    if (count >= m_capacity) {
      // Grows by half: 8, 12, 18, 27.
      m_capacity = count * 3 / 2;
      m_points.reserve(m_capacity);
    }
    m_points.emplace_back(x, y);
    return true;
  }
  return false;
}

// For each edge, the other points must lie on its positive side. With (0, 0), (1, 0), (1, 1) the
// first edge gives the third point a cross of 1; in the order (0, 0), (1, 1), (1, 0) it gives -1,
// which is reported. Up to two points pass, so a polygon can be built point by point.
bool CPhysicsFixture::CheckConvex() const {
  const size_t n = m_points.size();
  if (n <= 2) return true;
  for (size_t i = 0; i < n; ++i) {
    const size_t k = (i + 1) % n;
    for (size_t j = 0; j < n; ++j) {
      if (j == i || j == k) continue;
      const float a = m_points[j].y - m_points[i].y;
      const float b = m_points[k].x - m_points[i].x;
      const float c = m_points[j].x - m_points[i].x;
      const float d = m_points[k].y - m_points[i].y;
      const float cross = a * b - c * d;
      // The limit lies just below zero, so a point in line with the edge, with a cross of 0,
      // passes despite slight rounding.
      if (cross <= kConvexTolerance) {
        VM_RuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
        return false;
      }
    }
  }
  return true;
}

// The caller owns the new shapes: two for a chain, one for the others, and none when the
// definition was refused or reported, so an empty result has to be handled before binding. The
// owner serves only to name the object in messages.
std::vector<std::unique_ptr<b2Shape>> CPhysicsFixture::MakeShapes(const CInstance* owner) const {
  std::vector<std::unique_ptr<b2Shape>> shapes;
  char text[512];
  switch (m_shape) {
    case PhysicsShape::None:
      std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", ObjectNameOf(owner));
      Error_Show(text, true);
      break;
    case PhysicsShape::Circle:
      if (!Physics_Finite(m_radius) || m_radius < 0.0f) {
        Physics_Refuse("circle radius is finite and not negative");
      } else {
        auto circle = std::make_unique<b2CircleShape>();
        circle->m_radius = m_radius;
        shapes.push_back(std::move(circle));
      }
      break;
    case PhysicsShape::Box:
      // Two negative halves have a positive product, -1 and -2 giving 8, so the sign of x is
      // tested as well; with both tests passed, y is positive too.
      if (!Physics_Finite(m_half.x) || !Physics_Finite(m_half.y) || !(4.0f * m_half.x * m_half.y > b2_epsilon) ||
          m_half.x <= 0.0f) {
        Physics_Refuse("box half sizes are finite and enclose an area");
      } else {
        auto box = std::make_unique<b2PolygonShape>();
        box->SetAsBox(m_half.x, m_half.y);
        shapes.push_back(std::move(box));
      }
      break;
    case PhysicsShape::Edge:
      if (!Physics_Finite(m_points[0].x) || !Physics_Finite(m_points[0].y) || !Physics_Finite(m_points[1].x) ||
          !Physics_Finite(m_points[1].y) || b2DistanceSquared(m_points[0], m_points[1]) <= b2_epsilon * b2_epsilon) {
        Physics_Refuse("edge end points are finite and apart");
      } else {
        auto edge = std::make_unique<b2EdgeShape>();
        edge->SetTwoSided(m_points[0], m_points[1]);
        shapes.push_back(std::move(edge));
      }
      break;
    case PhysicsShape::Polygon:
      if (m_points.size() <= 2) {
        std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", ObjectNameOf(owner));
        Error_Report(text, true);
      } else if (!PolygonAccepted(m_points)) {
        Physics_Refuse("polygon has 3 to 8 finite points enclosing an area after welding");
      } else {
        auto polygon = std::make_unique<b2PolygonShape>();
        // The library welds these points itself and builds their hull; PolygonAccepted repeats the
        // weld beforehand because too few points or no area would trip an assert here.
        polygon->Set(m_points.data(), static_cast<int32>(m_points.size()));
        shapes.push_back(std::move(polygon));
      }
      break;
    case PhysicsShape::Chain:
      if (!ChainAccepted(m_points, m_loop)) {
        Physics_Refuse(m_loop ? "loop chain has 3 or more finite points farther apart than the linear slop"
                              : "chain has 2 or more finite points farther apart than the linear slop");
      } else {
        // The library's chains collide from one side only: the same points both ways round make
        // one fixture that collides from both.
        std::vector<b2Vec2> reversed(m_points.rbegin(), m_points.rend());
        shapes.push_back(MakeChain(m_points, m_loop));
        shapes.push_back(MakeChain(reversed, m_loop));
      }
      break;
  }
  return shapes;
}

CPhysicsFixture* PhysicsFixture_Create() {
  Registry& registry = TheRegistry();
  // Counting starts at 1. The returned pointer holds until the definition is deleted or cleared,
  // since the registry owns it through the map.
  const int32_t id = ++registry.lastId;
  auto fixture = std::make_unique<CPhysicsFixture>(id);
  CPhysicsFixture* const made = fixture.get();
  registry.byId[id] = std::move(fixture);
  return made;
}

CPhysicsFixture* PhysicsFixture_Find(int32_t id) {
  Registry& registry = TheRegistry();
  const auto found = registry.byId.find(id);
  return found == registry.byId.end() ? nullptr : found->second.get();
}

// Frees the definition, so pointers from Create or Find dangle; false when the id is unknown.
bool PhysicsFixture_Delete(int32_t id) { return TheRegistry().byId.erase(id) != 0; }

void PhysicsFixture_Clear() { TheRegistry().byId.clear(); }
