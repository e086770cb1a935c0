#pragma once
// The 3D part's module record, shared by the 3D mode and its matrices (Mode3D.cpp), the 3D
// primitives (Primitive3D.cpp) and the lights (Lights.cpp); nothing else includes it.
#include <cstdint>

#include "Files/Graphics_API/Lights.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Primitive3D.h"
#include "Files/Graphics_API/VertexBatch.h"

struct CTexturePage;

// The 2D projection's planes: the camera sits at z = -16000 and sees depths 1..32000 ahead.
constexpr float kProjectionDefaultNear = 1.0f;
constexpr float kProjectionDefaultFar = 32000.0f;

// The 3D mode, the projection's range and the matrix stacks.
struct Mode3DView {
  bool mode = false;
  float depth = 0.0f;
  float projectionNear = kProjectionDefaultNear;
  float projectionFar = kProjectionDefaultFar;
  bool orthographic = true;
  bool cullingSuspended = false;
  Matrix44 transformStack[kMatrixStackEntries];
  int32_t transformTop = -1;
  Matrix44 matrixStack[kMatrixStackEntries];
  int32_t matrixDepth = 0;
};

// The 3D primitive being built.
struct Primitive3DStaging {
  VertexNormalColourUV vertices[kPrimitive3DVertices];
  int32_t count = 0;
  int32_t kind = 0;
  int32_t limit = 0;
  int32_t texture = -1;                 // texture id, -1 none
  const CTexturePage* page = nullptr;   // set when begun with a texture-page handle
  float pageWidth = 1, pageHeight = 1;  // size of that page's texture
  Primitive3DSink sink = nullptr;
  void* sinkContext = nullptr;
};

struct LightTable {
  LightEntry lights[kLightTableSize];
  uint32_t ambient = 0;
  bool lighting = false;
};

struct Graphics3DState {
  Mode3DView view;
  Primitive3DStaging staging;
  LightTable lights;
};
extern Graphics3DState g_graphics3D;
