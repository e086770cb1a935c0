/*
 * Script functions that create, group, query, tune, delete and draw the particles of the running
 * room's physics world. Each gets the world through WorldOr, checks and converts its arguments,
 * and passes them to world->Particles() or to the world's draw methods. Lengths are multiplied by
 * the world's scale on the way in and by its inverse on the way out; angles are degrees outside
 * and radians inside. A group takes several calls: begin fills the definition kept in the world, a
 * shape call and any added points describe its outline, and end creates it. Both draw calls meet
 * in DrawSelected, which collects positions and colours in shared arrays.
 */
#include "Files/Physics/Particles/PhysicsParticleFunctions.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Physics/Particles/PhysicsParticles.h"
#include "Files/Physics/PhysicsState.h"
#include "Files/Physics/PhysicsWorld.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"

namespace {

// The float value of pi widened to double, so it differs from the double constant after about the
// seventh digit. Both directions of the degree conversion use it, so the error cancels when an
// angle is set and read back.
constexpr double kPi = static_cast<double>(3.1415927f);
constexpr const char* kNoWorldTail = "The current room does not have a physics world representation";

// Returns void, which lets a built-in report and leave in one statement, as in return Report(...).
void Report(const char* text) { Error_Report(text, false); }

// Names the running built-in for messages raised in shared helpers such as Numbers and
// NonNegative, which are not told who called them. The fixed text stands in when no built-in is
// current.
const char* BuiltinName() { return g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "physics_particle"; }

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The room's world, or null after "<name>() The current room ..." (the row's own name, which for
// a few rows is another row's) and a result of -1 where the row has one.
CPhysicsWorld* WorldOr(const char* name, ScriptValue* result) {
  // The room pointer is tested before its world is read, so a call made with no running room takes
  // the same path as one in a room without physics.
  CPhysicsWorld* const world = g_RunRoom == nullptr ? nullptr : g_RunRoom->m_physicsWorld;
  if (world != nullptr) return world;
  char text[256];
  std::snprintf(text, sizeof text, "%s() %s", name, kNoWorldTail);
  Report(text);
  // Callers that pass their result can return at once on null, as -1 is already stored; callers
  // that pass null leave their result untouched.
  if (result != nullptr) SetReal(*result, -1.0);
  return nullptr;
}

// The arguments [from, from + count) as floats, or false after naming the first that is not finite.
bool Numbers(const ScriptValue* args, int from, int count, float* out) {
  // Both the double and its float form are tested: 1e39 is finite as a double but too large for a
  // float. On failure the earlier elements of out are already written, so callers must not use out
  // after false. The message counts arguments from 1: from = 2 and i = 1 is reported as argument
  // 4.
  for (int i = 0; i < count; ++i) {
    const double value = Arg_GetReal(args, from + i);
    if (!std::isfinite(value) || !std::isfinite(static_cast<float>(value))) {
      char text[256];
      std::snprintf(text, sizeof text, "%s: argument %d is not a finite number", BuiltinName(), from + i + 1);
      Report(text);
      return false;
    }
    out[i] = static_cast<float>(value);
  }
  return true;
}

// An index argument: out-of-range reals become -1 so they never alias a real index.
int32_t Index(const ScriptValue* args, int position) {
  // The range is tested before the cast because converting a NaN or an oversized double to int32_t
  // is undefined. Fractions are cut off, so 2.9 gives 2, while 3000000000 gives -1.
  const double value = Arg_GetReal(args, position);
  if (!std::isfinite(value) || value < -1.0 || value >= 2147483647.0) return -1;
  return static_cast<int32_t>(value);
}

// Red sits in the low byte of a script colour: 0xFF8040 gives r = 0x40, g = 0x80, b = 0xFF. An
// alpha of 0.5 gives 127.5 and is stored as 127. Alpha must not be NaN, which would pass both
// comparisons and reach the cast; the callers run it through Numbers first.
PhysicsParticleColour ColourOf(int32_t colour, float alpha) {
  PhysicsParticleColour c;
  c.r = static_cast<uint8_t>(colour & 0xFF);
  c.g = static_cast<uint8_t>((colour >> 8) & 0xFF);
  c.b = static_cast<uint8_t>((colour >> 16) & 0xFF);
  // Truncated, and held to a byte rather than wrapping round it.
  const float a = alpha * 255.0f;
  c.a = static_cast<uint8_t>(a >= 255.0f ? 255 : a <= 0.0f ? 0 : static_cast<int>(a));
  return c;
}

// Reports a missing buffer itself, so callers only need to skip their work on null.
IBuffer* BufferArg(const ScriptValue* args, int position) {
  IBuffer* const buffer = Buffer_Get(Arg_GetInt32(args, position));
  if (buffer == nullptr) Report("Illegal Buffer Index");
  return buffer;
}

}  // namespace

// Arguments: 0 flags, 1 to 4 position and velocity, 5 colour, 6 alpha, 7 category. Position and
// velocity are both scaled: at a scale of 0.1, x = 200 becomes 20.
void F_PhysicsParticleCreate(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_create", &result);
  float v[4];
  float alpha = 0.0f;
  if (world == nullptr) return;
  // Stored before the checks so that a refused number leaves -1 instead of an unset result.
  SetReal(result, -1.0);
  if (!Numbers(args, 1, 4, v) || !Numbers(args, 6, 1, &alpha)) return;
  const float s = world->scale;
  SetReal(result,
          world->Particles().Create(Arg_GetUInt32(args, 0), b2Vec2(v[0] * s, v[1] * s), b2Vec2(v[2] * s, v[3] * s),
                                    ColourOf(Arg_GetInt32(args, 5), alpha), Arg_GetInt32(args, 7)));
}

void F_PhysicsParticleDelete(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_delete", nullptr))
    world->Particles().Delete(Index(args, 0));
}

void F_PhysicsParticleDeleteCircle(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_delete_region_circle", nullptr);
  float v[3];
  if (world == nullptr || !Numbers(args, 0, 3, v)) return;
  b2CircleShape circle;
  // A negative radius counts as its absolute value. The circle is centred on its own origin, and
  // the transform on the next line moves it to the requested place.
  circle.m_radius = std::fabs(v[2] * world->scale);
  world->Particles().DeleteInShape(circle, b2Transform(b2Vec2(v[0] * world->scale, v[1] * world->scale), b2Rot(0.0f)));
}

void F_PhysicsParticleDeleteBox(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_delete_region_box", nullptr);
  float v[4];
  if (world == nullptr || !Numbers(args, 0, 4, v)) return;
  const float s = world->scale;
  b2PolygonShape box;
  const float hw = std::fabs(v[2] * s);
  const float hh = std::fabs(v[3] * s);
  // The sizes are half extents, as SetAsBox takes them: 32 at a scale of 0.1 gives a box 6.4 world
  // units wide. Written as a negated greater-than, the test also refuses NaN. Extents within the
  // slop are turned away before Box2D has to build a polygon with almost no area.
  if (!(hw > b2_linearSlop) || !(hh > b2_linearSlop)) return Physics_Refuse("box half sizes enclose an area");
  box.SetAsBox(hw, hh);
  world->Particles().DeleteInShape(box, b2Transform(b2Vec2(v[0] * s, v[1] * s), b2Rot(0.0f)));
}

void F_PhysicsParticleDeletePoly(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_delete_region_poly", nullptr);
  if (world == nullptr) return;
  CDS_List* const list = g_DsListTable.Get(Arg_GetInt32(args, 0));
  if (list == nullptr) return Report("Data structure with index does not exist.");
  // An empty list is a silent no-op, whereas a list with one or two points goes on to the polygon
  // check and is refused with a message.
  if (list->Empty()) return;
  std::vector<b2Vec2> points;
  // The list holds x, y pairs. Testing i + 1 drops an unpaired last value, so 7 entries give 3
  // points, and reading stops at 8 points, leaving later entries unread.
  for (int32_t i = 0; i + 1 < list->Size() && points.size() < 8; i += 2) {
    const double x = ScriptValue_GetReal(list->GetItem(i));
    const double y = ScriptValue_GetReal(list->GetItem(i + 1));
    if (!std::isfinite(x) || !std::isfinite(y))
      return Report("physics_particle_delete_region_poly: a point is not finite");
    points.emplace_back(static_cast<float>(x) * world->scale, static_cast<float>(y) * world->scale);
  }
  // The same check a group polygon passes; a refused polygon deletes nothing.
  CPhysicsParticles probe(nullptr);
  // The probe has no world and lasts only for this call. Using it instead of world->Particles()
  // keeps the outline a script may be building between group begin and group end.
  probe.SetPolygon();
  for (const b2Vec2& p : points) probe.AddPoint(p);
  if (!probe.PolygonOk())
    return Physics_Refuse("region polygon has 3 to 8 finite points enclosing an area after welding");
  // Set expects a usable outline, so it has to come after the probe's check. The points are
  // already room positions in world units, hence the zero transform below, unlike the circle and
  // box, which are built around the origin.
  b2PolygonShape polygon;
  polygon.Set(points.data(), static_cast<int32>(points.size()));
  world->Particles().DeleteInShape(polygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

void F_PhysicsParticleSetFlags(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_group_delete", nullptr))
    world->Particles().SetFlags(Index(args, 0), Arg_GetUInt32(args, 1));
}

void F_PhysicsParticleSetCategoryFlags(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  // The first argument is a category and not a particle index, so it is read as a plain integer
  // and negative values reach the call unchanged.
  if (CPhysicsWorld* const world = WorldOr("physics_particle_group_delete", nullptr))
    world->Particles().SetCategoryFlags(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

void F_PhysicsParticleCount(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_count", &result))
    SetReal(result, world->Particles().Count());
}

void F_PhysicsParticleGetData(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_data", &result);
  // The result is -1 on every path; the data reaches the script through the buffer.
  SetReal(result, -1.0);
  if (world == nullptr) return;
  // Export takes a half-open range, here every particle from 0 up to the count, and the inverse
  // scale that turns world lengths back into script units.
  if (IBuffer* const buffer = BufferArg(args, 0))
    world->Particles().Export(buffer, Arg_GetUInt32(args, 1), 0, world->Particles().Count(), 1.0f / world->scale);
}

void F_PhysicsParticleGetDataParticle(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_get_data_particle", &result);
  SetReal(result, -1.0);
  if (world == nullptr) return;
  const int32_t i = Index(args, 0);
  // The buffer is looked up before the particle is checked, so a bad buffer is reported even when
  // the index is bad too. An invalid particle writes nothing and raises no message.
  if (IBuffer* const buffer = BufferArg(args, 1))
    if (world->Particles().Valid(i))
      world->Particles().Export(buffer, Arg_GetUInt32(args, 2), i, i + 1, 1.0f / world->scale);
}

void F_PhysicsParticleGroupBegin(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_group_begin", nullptr);
  float v[6];
  float alphaStrength[2];
  // All eight numbers are checked before the definition is touched, so a refused call leaves the
  // previous definition whole. Arguments 2 to 7 are x, y, angle, velocity x, velocity y and
  // angular velocity; 9 and 10 are alpha and strength.
  if (world == nullptr || !Numbers(args, 2, 6, v) || !Numbers(args, 9, 2, alphaStrength)) return;
  const float s = world->scale;
  // A reference to the definition held by the world's particles, not a copy: what is written here
  // is what the later group calls work with.
  PhysicsParticleGroupDef& def = world->Particles().def;
  def.flags = Arg_GetUInt32(args, 0);
  def.groupFlags = Arg_GetUInt32(args, 1);
  def.position = b2Vec2(v[0] * s, v[1] * s);
  // The angle changes sign, so 90 degrees is stored as about -1.5708 radians. The angular velocity
  // below keeps its sign, so 90 degrees per second is stored as about +1.5708.
  def.angle = static_cast<float>(-v[2] * kPi / 180.0);
  def.linearVelocity = b2Vec2(v[3] * s, v[4] * s);
  def.angularVelocity = static_cast<float>(v[5] * kPi / 180.0);
  def.colour = ColourOf(Arg_GetInt32(args, 8), alphaStrength[0]);
  def.strength = alphaStrength[1];
  def.category = Arg_GetInt32(args, 11);
}

void F_PhysicsParticleGroupCircle(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_group_circle", nullptr);
  float r = 0.0f;
  if (world != nullptr && Numbers(args, 0, 1, &r)) world->Particles().SetCircle(std::fabs(r * world->scale));
}

void F_PhysicsParticleGroupBox(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_group_box", nullptr);
  float h[2];
  if (world == nullptr || !Numbers(args, 0, 2, h)) return;
  // A size of exactly 0 is replaced by 1 script unit before scaling, so at a scale of 0.1 it
  // becomes 0.1 and the box keeps some extent. The two sizes are treated separately, and a
  // negative size is passed on with its sign.
  world->Particles().SetBox((h[0] == 0.0f ? 1.0f : h[0]) * world->scale, (h[1] == 0.0f ? 1.0f : h[1]) * world->scale);
}

void F_PhysicsParticleGroupPolygon(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_group_polygon", nullptr)) world->Particles().SetPolygon();
}

void F_PhysicsParticleGroupAddPoint(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_group_add_point", nullptr);
  float p[2];
  // The point is only scaled here, not offset by the definition's position. Nothing is added when
  // either coordinate is not finite.
  if (world != nullptr && Numbers(args, 0, 2, p))
    world->Particles().AddPoint(b2Vec2(p[0] * world->scale, p[1] * world->scale));
}

void F_PhysicsParticleGroupEnd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // Passes on what EndGroup returns for the group described since group begin; -1 is left by
  // WorldOr when there is no world.
  if (CPhysicsWorld* const world = WorldOr("physics_particle_group_end", &result))
    SetReal(result, world->Particles().EndGroup());
}

void F_PhysicsParticleGroupJoin(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_group_join", nullptr))
    world->Particles().JoinGroups(Index(args, 0), Index(args, 1));
}

void F_PhysicsParticleGroupDelete(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_group_delete", nullptr))
    world->Particles().DeleteGroup(Index(args, 0));
}

void F_PhysicsParticleGroupGetData(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_group_get_data", &result);
  SetReal(result, -1.0);
  if (world == nullptr) return;
  const int32_t g = Index(args, 0);
  IBuffer* const buffer = BufferArg(args, 1);
  const CPhysicsParticles& particles = world->Particles();
  // A group's particles lie next to each other, so first and count describe it fully: first 40 and
  // count 10 export 40 up to but not including 50. The count test comes first because a free or
  // invalid slot has no range to export.
  if (buffer != nullptr && particles.GroupCount(g) > 0)
    particles.Export(buffer, Arg_GetUInt32(args, 2), particles.GroupFirst(g),
                     particles.GroupFirst(g) + particles.GroupCount(g), 1.0f / world->scale);
}

namespace {
// Names the group queries below hand to WorldOr. They appear only in the message for a room
// without a world, so two queries sharing a name still return their own values.
constexpr char kCount[] = "physics_particle_group_count";
constexpr char kMass[] = "physics_particle_group_get_mass";
constexpr char kInertia[] = "physics_particle_group_get_inertia";
constexpr char kCentreX[] = "physics_particle_group_get_centre_x";
constexpr char kCentreY[] = "physics_particle_group_get_centre_y";
constexpr char kVelX[] = "physics_particle_group_get_vel_x";
constexpr char kVelY[] = "physics_particle_group_get_vel_y";
constexpr char kGetX[] = "physics_particle_group_get_x";
constexpr char kGetY[] = "physics_particle_group_get_y";
constexpr char kAngle[] = "physics_particle_group_get_angle";
constexpr char kCreate[] = "physics_particle_create";
// Divides in double so that the float values multiplied by it are widened before they reach the
// script's real.
double Inverse(const CPhysicsWorld& w) { return 1.0 / static_cast<double>(w.scale); }
}  // namespace

// The group queries in script units; a free or invalid slot gives 0.
#define GROUP_QUERY(fn, name, expr)                                              \
  void fn(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) { \
    CPhysicsWorld* const world = WorldOr(name, &result);                         \
    if (world == nullptr) return;                                                \
    CPhysicsWorld& w = *world;                                                   \
    const int32_t g = Index(args, 0);                                            \
    SetReal(result, static_cast<double>(expr));                                  \
  }
// Each expression is evaluated inside the macro's body, where w is the world and g the checked
// group index. Centres, positions and velocities are multiplied by the inverse scale, so 20 at a
// scale of 0.1 reads as 200. Angles and angular velocity go from radians to degrees. Count, mass,
// inertia and flags are returned as stored, so mass and inertia stay in world units.
GROUP_QUERY(F_PhysicsParticleGroupCount, kCount, w.Particles().GroupCount(g))
GROUP_QUERY(F_PhysicsParticleGroupMass, kMass, w.Particles().GroupMass(g))
GROUP_QUERY(F_PhysicsParticleGroupInertia, kInertia, w.Particles().GroupInertia(g))
GROUP_QUERY(F_PhysicsParticleGroupCentreX, kCentreX, w.Particles().GroupCentre(g).x* Inverse(w))
GROUP_QUERY(F_PhysicsParticleGroupCentreY, kCentreY, w.Particles().GroupCentre(g).y* Inverse(w))
GROUP_QUERY(F_PhysicsParticleGroupVelX, kVelX, w.Particles().GroupLinearVelocity(g).x* Inverse(w))
GROUP_QUERY(F_PhysicsParticleGroupVelY, kVelY, w.Particles().GroupLinearVelocity(g).y* Inverse(w))
GROUP_QUERY(F_PhysicsParticleGroupAngVel, kGetX, w.Particles().GroupAngularVelocity(g) * 180.0 / kPi)
GROUP_QUERY(F_PhysicsParticleGroupX, kGetX, w.Particles().GroupPosition(g).x* Inverse(w))
GROUP_QUERY(F_PhysicsParticleGroupY, kGetY, w.Particles().GroupPosition(g).y* Inverse(w))
GROUP_QUERY(F_PhysicsParticleGroupAngle, kAngle, w.Particles().GroupAngle(g) * 180.0 / kPi)
GROUP_QUERY(F_PhysicsParticleGetGroupFlags, kCreate, w.Particles().GroupFlags(g))
#undef GROUP_QUERY

void F_PhysicsParticleSetGroupFlags(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_group_delete", nullptr))
    world->Particles().SetGroupFlags(Index(args, 0), Arg_GetUInt32(args, 1));
}

void F_PhysicsParticleGetMaxCount(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_max_count", &result))
    SetReal(result, world->Particles().maxCount);
}
void F_PhysicsParticleGetRadius(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // The radius is kept in world units and divided back here; density, damping, gravity scale and
  // the maximum count carry no conversion.
  if (CPhysicsWorld* const world = WorldOr("physics_particle_radius", &result))
    SetReal(result, world->Particles().radius / world->scale);
}
void F_PhysicsParticleGetDensity(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_density", &result))
    SetReal(result, world->Particles().density);
}
void F_PhysicsParticleGetDamping(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_damping", &result))
    SetReal(result, world->Particles().damping);
}
void F_PhysicsParticleGetGravityScale(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (CPhysicsWorld* const world = WorldOr("physics_particle_gravity_scale", &result))
    SetReal(result, world->Particles().gravityScale);
}

// The setters refuse a negative or non-finite value: it would reach the mass and the grid.
namespace {
// The value is already in out when a negative one is refused, so callers may store it only after
// true. Zero is accepted.
bool NonNegative(const ScriptValue* args, float* out) {
  if (!Numbers(args, 0, 1, out)) return false;
  if (*out >= 0.0f) return true;
  char text[256];
  std::snprintf(text, sizeof text, "%s: the value must not be negative", BuiltinName());
  Report(text);
  return false;
}
}  // namespace

void F_PhysicsParticleSetMaxCount(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_set_max_count", nullptr);
  float v = 0.0f;
  if (world != nullptr && NonNegative(args, &v))
    world->Particles().maxCount = static_cast<int32_t>(std::fmin(v, 2147483520.0f));
}
void F_PhysicsParticleSetRadius(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_set_radius", nullptr);
  float v = 0.0f;
  // Stored in world units: 5 at a scale of 0.1 is kept as 0.5, which the getter returns as 5
  // again.
  if (world != nullptr && NonNegative(args, &v)) world->Particles().radius = v * world->scale;
}
void F_PhysicsParticleSetDensity(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_set_radius", nullptr);
  float v = 0.0f;
  if (world != nullptr && NonNegative(args, &v)) world->Particles().density = v;
}
void F_PhysicsParticleSetDamping(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_set_damping", nullptr);
  float v = 0.0f;
  if (world != nullptr && NonNegative(args, &v)) world->Particles().damping = v;
}
void F_PhysicsParticleSetGravityScale(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particle_set_gravity_scale", nullptr);
  float v = 0.0f;
  // Checked with Numbers alone, as a negative gravity scale is a valid setting.
  if (world != nullptr && Numbers(args, 0, 1, &v)) world->Particles().gravityScale = v;
}

void F_PhysicsParticleDraw(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particles_draw", nullptr);
  // A sprite that does not exist draws nothing and raises no message, here and in the extended
  // form.
  const CSprite* const sprite = Sprite_Data(Arg_GetInt32(args, 2));
  if (world != nullptr && sprite != nullptr)
    world->DrawParticles(Arg_GetUInt32(args, 0), Arg_GetInt32(args, 1), sprite, Arg_GetInt32(args, 3));
}
void F_PhysicsParticleDrawExt(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  CPhysicsWorld* const world = WorldOr("physics_particles_draw", nullptr);
  float v[3];
  float alpha = 0.0f;
  // Arguments 4 to 6 are the x scale, y scale and angle in degrees, and 8 is alpha. The colour,
  // argument 7, is read as an integer and so skips the finite check.
  if (world == nullptr || !Numbers(args, 4, 3, v) || !Numbers(args, 8, 1, &alpha)) return;
  const CSprite* const sprite = Sprite_Data(Arg_GetInt32(args, 2));
  if (sprite == nullptr) return;
  world->DrawParticlesExt(Arg_GetUInt32(args, 0), Arg_GetInt32(args, 1), sprite, Arg_GetInt32(args, 3), v[0], v[1],
                          static_cast<float>(v[2] * kPi / 180.0), Arg_GetInt32(args, 7), alpha);
}

// ---- Drawing with a sprite frame ----

namespace {

// Quads of the frame's entry at the selected particles, spanning the offsets scaled; in the
// particles' own colours (0xAARRGGBB) unless one colour is given.
void DrawSelected(CPhysicsParticles& particles, float inverseScale, uint32_t typeMask, int32_t category,
                  const CSprite* sprite, int32_t frame, float xscale, float yscale, float angle,
                  const uint32_t* oneColour) {
  const CTexturePage* const page = sprite->FramePage(frame);
  if (page == nullptr) return;
  // Both arrays belong to the physics state and are reused between draws, which saves allocating
  // for each call. Their contents last only until the next draw, so they are emptied first.
  std::vector<float>& xy = Physics_State().drawPoints;
  std::vector<uint32_t>& colours = Physics_State().drawColours;
  xy.clear();
  colours.clear();
  for (int32_t i = 0; i < particles.Count(); ++i) {
    const uint32_t flags = particles.Flags(i);
    // A particle with no flags passes any mask, and category 0 selects every category. With a mask
    // of 2, particles with flags 0 or 6 are drawn and one with flags 4 is skipped; a mask of 0
    // leaves just those without flags.
    if ((flags != 0 && (flags & typeMask) == 0) || (category != 0 && particles.Category(i) != category)) continue;
    const b2Vec2 p = particles.Position(i);
    xy.push_back(p.x * inverseScale);
    xy.push_back(p.y * inverseScale);
    if (oneColour == nullptr) {
      const PhysicsParticleColour c = particles.Colour(i);
      colours.push_back(static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 |
                        static_cast<uint32_t>(c.g) << 8 | c.b);
    }
  }
  if (xy.empty()) return;
  // A stored rectangle of no size is drawn as one pixel; the entry is shared with every other
  // draw of the frame and stays as it is.
  const float width = page->targetWidth != 0 ? page->targetWidth : 1.0f;
  const float height = page->targetHeight != 0 ? page->targetHeight : 1.0f;
  // The quad's corners are offsets from each particle, measured from the sprite's origin. With
  // targetX 2, origin 16, width 28 and xscale 2, left is -28 and right is 28. Converting before
  // subtracting lets the offset go negative whatever the integer types are.
  const float left = (static_cast<float>(page->targetX) - static_cast<float>(sprite->xOrigin)) * xscale;
  const float top = (static_cast<float>(page->targetY) - static_cast<float>(sprite->yOrigin)) * yscale;
  // xy holds two floats per point, hence the halved size. The last argument is the step through
  // the colours: 1 pairs each point with its own entry, 0 keeps every point on the single colour
  // given.
  GR_TexturePage_DrawAtPoints(page, xy.data(), static_cast<int32_t>(xy.size() / 2), left, top, left + width * xscale,
                              top + height * yscale, angle, oneColour != nullptr ? oneColour : colours.data(),
                              oneColour != nullptr ? 0 : 1);
}

}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int32_t category, const CSprite* sprite, int32_t frame) {
  // Unit scales, no rotation and a null colour select the plain form, in which each particle keeps
  // its own colour and alpha.
  DrawSelected(*m_particles, 1.0f / scale, typeMask, category, sprite, frame, 1.0f, 1.0f, 0.0f, nullptr);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int32_t category, const CSprite* sprite, int32_t frame,
                                     float xscale, float yscale, float angle, int32_t colour, float alpha) {
  // Red and blue exchanged, alpha truncated to a byte and held to 0..255.
  const uint32_t argb = GR_ColourToARGB(static_cast<uint32_t>(colour), alpha);
  // The address of the local colour is enough because DrawSelected uses it only during the call.
  // This colour and alpha replace those of the particles.
  DrawSelected(*m_particles, 1.0f / scale, typeMask, category, sprite, frame, xscale, yscale, angle, &argb);
}
