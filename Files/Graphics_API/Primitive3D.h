#pragma once
// 3D primitives a script builds vertex by vertex, and the ready-made shapes (block, cylinder,
// cone, ellipsoid, wall, floor). Vertices are collected in one staging record of 36-byte
// vertices (position, normal, colour 0xAARRGGBB, u, v) and handed to the vertex batch at the
// end; the device's world, view and projection transform them when drawn. A vertex given no
// colour takes the draw colour with bit 0 cleared; an explicit script colour is stored with bit
// 0 of red set, so that a replayed model can tell the two apart. Main thread only.
#include <cstdint>

// Vertices the staging record holds; a vertex past a kind's limit splits the primitive.
constexpr int32_t kPrimitive3DVertices = 1001;

// kind 1..6 (point list .. triangle fan); texture a texture id, -1 for none, or a live
// texture-page handle. Any other texture is the fatal error "Illegal texture supplied." and the
// primitive keeps no texture. A kind outside 1..6 collects nothing and draws nothing.
void GR_3D_PrimitiveBegin(int32_t kind, int32_t texture);
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_VertexTexture(float x, float y, float z, float u, float v);
void GR_3D_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void GR_3D_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                     uint32_t colour, float alpha);
// Submits the collected vertices; they stay collected, so a second end submits them again.
void GR_3D_PrimitiveEnd();
// Vertices collected since the last begin or split.
int32_t GR_3D_PrimitiveCount();

// Receives finished primitives instead of the batch while set (a model being built); null
// hands them to the batch again.
using Primitive3DSink = void (*)(void* context, int32_t kind, int32_t count, const void* vertices);
void GR_3D_SetPrimitiveSink(Primitive3DSink sink, void* context);

// Shapes: hrepeat and vrepeat scale the texture coordinates; steps is held to 3..128. Each shape
// flushes the batch, draws with texture repeat on and puts the repeat setting back.
void GR_3D_DrawBlock(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat);
void GR_3D_DrawCylinder(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                        float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawCone(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                    float vrepeat, bool closed, int32_t steps);
void GR_3D_DrawEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                         float vrepeat, int32_t steps);
// A zero-length wall or floor draws nothing.
void GR_3D_DrawWall(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                    float vrepeat);
void GR_3D_DrawFloor(float x1, float y1, float z1, float x2, float y2, float z2, int32_t texture, float hrepeat,
                     float vrepeat);
