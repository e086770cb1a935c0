#pragma once
// Particle systems: containers of live particles and of emitters, placed at a depth in the room
// and offset by a position. Each game step every system with automatic update ages its
// particles (which die and make others), moves them, changes their look and lets its emitters
// stream; the room drawing draws every system with automatic draw at its depth. Invalid system,
// emitter or type indices make the operations do nothing. Main thread only.
#include <cstdint>
#include <vector>

struct CParticle {
  uint8_t alive = 0;
  int32_t type = 0;  // index into the type table
  int32_t age = 0;   // steps
  int32_t life = 0;  // steps
  float x = 0, y = 0;
  float xPrevious = 0, yPrevious = 0;
  float speed = 0;      // pixels per step
  float direction = 0;  // degrees, 90 = up
  float angle = 0;      // drawn orientation, degrees
  uint32_t colour = 0;  // script colour 0x00BBGGRR
  float alpha = 0;
  float size = 0;
  int32_t imageStart = 0;  // first sprite frame
  int32_t seed = 0;        // 0..99999, phases the wiggles
};

// Emitter region shapes (ps_shape_*).
constexpr int32_t kEmitterShapeEllipse = 1;
constexpr int32_t kEmitterShapeDiamond = 2;
constexpr int32_t kEmitterShapeLine = 3;

struct CParticleEmitter {
  uint8_t used = 0;
  int32_t streamNumber = 0;
  float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  int32_t distribution = 0;
  int32_t shape = 0;
  int32_t streamType = 0;
};

struct CParticleSystem {
  // The slots: their count is the capacity; the live particles are the first `count`, and the
  // slots beyond keep their records for reuse.
  std::vector<CParticle> particles;
  int32_t count = 0;
  std::vector<CParticleEmitter> emitters;  // each used or free
  uint8_t oldToNew = 1;                    // draw order: 1 oldest first, 0 newest first
  float depth = 0;
  float x = 0, y = 0;  // added to every particle's position when drawing
  uint8_t automaticUpdate = 1;
  uint8_t automaticDraw = 1;
  int32_t layerElement = -1;

  int32_t Capacity() const { return static_cast<int32_t>(particles.size()); }
};

// The most particles one system holds: a larger count is a script's mistake, and its array
// would not fit in memory. A creation that would pass it makes none and logs.
constexpr int32_t kParticleSystemMaxParticles = 1 << 22;

// The first empty slot, else a new slot at the end; the system has the defaults.
int32_t ParticleSystem_Create();
// Frees every particle and emitter and sets the defaults.
void ParticleSystem_Clear(int32_t index);
void ParticleSystem_Destroy(int32_t index);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t index);
// The system, or null for an invalid index.
CParticleSystem* ParticleSystem_Get(int32_t index);
int32_t ParticleSystem_Count();

void ParticleSystem_DrawOrder(int32_t index, bool oldToNew);
void ParticleSystem_Depth(int32_t index, float depth);
void ParticleSystem_Position(int32_t index, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t index, bool automatic);
void ParticleSystem_AutomaticDraw(int32_t index, bool automatic);

// count particles of the type at (x, y); a missing system or type is logged and makes none.
void ParticleSystem_CreateParticles(int32_t index, float x, float y, int32_t type, int32_t count);
// The same, each new particle then taking the script colour.
void ParticleSystem_CreateParticlesColour(int32_t index, float x, float y, int32_t type, uint32_t colour,
                                          int32_t count);
void ParticleSystem_ClearParticles(int32_t index);
// Live particles, 0 for an invalid system.
int32_t ParticleSystem_ParticleCount(int32_t index);

// The first free emitter slot, else a new one; -1 for an invalid system.
int32_t ParticleSystem_EmitterCreate(int32_t index);
void ParticleSystem_EmitterDestroy(int32_t index, int32_t emitter);
void ParticleSystem_EmitterDestroyAll(int32_t index);
bool ParticleSystem_EmitterExists(int32_t index, int32_t emitter);
void ParticleSystem_EmitterClear(int32_t index, int32_t emitter);
void ParticleSystem_EmitterRegion(int32_t index, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                                  int32_t shape, int32_t distribution);
// number particles of the type over the region now; a negative number makes one with a chance of
// one in -number.
void ParticleSystem_EmitterBurst(int32_t index, int32_t emitter, int32_t type, int32_t number);
// The same burst at every update of the system from now on.
void ParticleSystem_EmitterStream(int32_t index, int32_t emitter, int32_t type, int32_t number);

// One update: ages (deaths and steps making particles), motion, look, streams.
void ParticleSystem_Update(int32_t index);
// Every system with automatic update, in index order (once per game step).
void ParticleSystem_UpdateAll();

// ---- Drawing (ParticleDraw.cpp) ----------------------------------------------------------------
// Draws the system's particles: shape quads of the shape textures, or sprite frames.
void ParticleSystem_Draw(int32_t index);
// Over the existing systems with automatic draw: the largest depth (-1e9 when none), the largest
// depth strictly below d (-1e9 when none), and drawing, in index order, every system whose depth
// is within 0.01 of d. The room's drawing merges these with instances and tiles.
float ParticleSystem_MaxDrawDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
// A layer's particle element: draws the system when its automatic draw is on.
void ParticleSystem_DrawElement(int32_t index);
// The depth the queries answer when no system is drawn there.
constexpr float kParticleNoDepth = -1e9f;

// Room start and end in version-2 data: the systems' layer elements.
void ParticleSystem_AddLayerElements();
void ParticleSystem_RemoveLayerElements();
