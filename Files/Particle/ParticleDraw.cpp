// Drawing particle systems: each particle a quad of its shape's texture or a sprite frame, in
// the system's draw order, with additive blending switched per type; and the depth queries the
// room's drawing merges systems with instances and tiles by.
#include <cmath>
#include <cstdlib>

#include "Files/Code/Console.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

struct ParticleShapeState {
  Texture* textures[kParticleShapeCount] = {};
};
ParticleShapeState g_particleShapes;

constexpr int32_t kTriangleList = 4;
// Half the side of a shape image at size 1: the images are 64 x 64.
constexpr float kShapeHalfSide = 32.0f;
constexpr float kDegToRad = 0.017453292f;
constexpr int32_t kBlendNormal = 0;
constexpr int32_t kBlendAdditive = 1;
// Within this many degrees of upright a quad is drawn unturned.
constexpr float kUprightDegrees = 0.01f;
// Systems whose depths differ by less than this are drawn together.
constexpr float kSameDepth = 0.01f;

float Triangle(float phase) { return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f; }

// What one particle is drawn with this time; Stop ends the system's drawing.
enum class Look { Shape, Sprite, Skip, Stop };

struct Drawing {
  const CParticleSystem& system;
  bool additive = false;
};

// The frame within the sprite's frames (the sprite would take it modulo its count anyway; here
// the sum of a long life's age cannot pass the 32-bit range first).
int32_t SpriteFrame(const CParticleType& t, const CParticle& p, int32_t frameCount) {
  int64_t frame = p.imageStart;
  if (t.animate) frame += t.stretch ? static_cast<int64_t>(frameCount) * p.age / p.life : p.age;
  return static_cast<int32_t>(frame % frameCount);
}

void SetAdditive(Drawing& d, bool additive) {
  if (additive == d.additive) return;
  GR_SetBlendMode(additive ? kBlendAdditive : kBlendNormal);
  d.additive = additive;
}

void DrawShapeQuad(Texture* texture, const CParticleType& t, const CParticle& p, float cx, float cy, float angle,
                   float size) {
  auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(kTriangleList, texture, kLayoutColourUV, kQuadVertices));
  if (v == nullptr) return;
  const float hx = kShapeHalfSide * t.xScale * size;
  const float hy = kShapeHalfSide * t.yScale * size;
  const float local[kQuadVertices][4] = {{-hx, -hy, 0, 0}, {hx, -hy, 1, 0}, {hx, hy, 1, 1},
                                         {hx, hy, 1, 1},   {-hx, hy, 0, 1}, {-hx, -hy, 0, 0}};
  const bool upright = std::fabs(angle) < kUprightDegrees;
  const float a = angle * kDegToRad;
  const float cosA = upright ? 1.0f : std::cos(a);
  const float sinA = upright ? 0.0f : std::sin(a);
  const float z = GR_3D_GetDepth();
  const uint32_t colour = GR_ColourToARGB(p.colour, p.alpha);
  for (int i = 0; i < kQuadVertices; ++i) {
    const float lx = local[i][0];
    const float ly = local[i][1];
    v[i] = upright ? VertexColourUV{cx + lx, cy + ly, z, colour, local[i][2], local[i][3]}
                   : VertexColourUV{
                         cx + lx * cosA + ly * sinA, cy - lx * sinA + ly * cosA, z, colour, local[i][2], local[i][3]};
  }
}

Look DrawParticle(Drawing& d, const CParticle& p) {
  if (p.life <= 0) return Look::Stop;
  const CParticleType* t = ParticleType_Get(p.type);
  if (t == nullptr) return Look::Skip;
  const CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
  if (sprite != nullptr && sprite->frameCount <= 0) return Look::Stop;
  if (sprite == nullptr && (t->shape < 0 || t->shape >= kParticleShapeCount)) return Look::Stop;

  const auto age = static_cast<int64_t>(p.age);
  const auto seed = static_cast<int64_t>(p.seed);
  float angle = p.angle + (t->angRelative ? p.direction : 0.0f);
  angle += t->angWiggle * Triangle(static_cast<float>((age + 2 * seed) % 16) * 0.25f);
  const float size = p.size + t->sizeWiggle * Triangle(static_cast<float>((seed + age) % 16) * 0.25f);
  SetAdditive(d, t->additive != 0);

  const float x = p.x + d.system.x;
  const float y = p.y + d.system.y;
  if (sprite != nullptr) {
    sprite->Draw(SpriteFrame(*t, p, sprite->frameCount), x, y, t->xScale * size, t->yScale * size, angle, p.colour,
                 p.alpha);
    return Look::Sprite;
  }
  // Without its image the shape has nothing to draw; the particle still lives.
  Texture* texture = g_particleShapes.textures[t->shape];
  if (texture == nullptr) return Look::Skip;
  DrawShapeQuad(texture, *t, p, std::trunc(x), std::trunc(y), angle, size);
  return Look::Shape;
}

void DrawParticles(Drawing& d) {
  const CParticleSystem& s = d.system;
  const int32_t n = s.count;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = s.oldToNew ? k : n - 1 - k;
    if (DrawParticle(d, s.particles[static_cast<size_t>(i)]) == Look::Stop) return;
  }
}

bool DrawnByTheRoom(const CParticleSystem* s) { return s != nullptr && s->automaticDraw; }

}  // namespace

void ParticleSystem_Draw(int32_t index) {
  const CParticleSystem* s = ParticleSystem_Get(index);
  if (s == nullptr) return;
  const bool interpolation = GR_GetTextureInterpolation();
  Drawing d{*s};
  DrawParticles(d);
  GR_SetBlendMode(kBlendNormal);
  GR_D3D_SetTextureInterpolation(interpolation);
}

float ParticleSystem_MaxDrawDepth() {
  float depth = kParticleNoDepth;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (DrawnByTheRoom(s) && s->depth > depth) depth = s->depth;
  }
  return depth;
}

float ParticleSystem_NextDepthBelow(float depth) {
  float below = kParticleNoDepth;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (DrawnByTheRoom(s) && s->depth < depth && s->depth > below) below = s->depth;
  }
  return below;
}

void ParticleSystem_DrawAtDepth(float depth) {
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const CParticleSystem* s = ParticleSystem_Get(i);
    if (DrawnByTheRoom(s) && std::fabs(s->depth - depth) < kSameDepth) ParticleSystem_Draw(i);
  }
}

void ParticleSystem_DrawElement(int32_t index) {
  if (DrawnByTheRoom(ParticleSystem_Get(index))) ParticleSystem_Draw(index);
}

void Particle_CreateTextures() {
  // The shape images are images 1..14 of the program's own table, which the module start-up
  // registers; a program that registered none has no shapes to draw, said once, not per shape.
  if (GR_EmbeddedImageCount() == 0) {
    g_RunnerLog->Output("PARTICLES: the program registered no embedded image table; particle shapes draw nothing\n");
    return;
  }
  for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
    Texture*& texture = g_particleShapes.textures[shape];
    if (texture != nullptr) continue;
    texture = GR_CreateEmbeddedTexture(shape + 1);
    if (texture == nullptr) g_RunnerLog->Output("PARTICLES: [shape %d] has no image; it draws nothing\n", shape);
  }
}

void Particle_FreeTextures() {
  for (Texture*& texture : g_particleShapes.textures) {
    if (texture != nullptr) GR_D3D_FreeTexture(texture);
    texture = nullptr;
  }
}
