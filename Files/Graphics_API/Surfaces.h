#pragma once
// Surfaces: off-screen pictures that scripts draw into and then draw, save, copy or read, each a
// render-target texture under an integer id that is never handed out twice in a run. Drawing is
// redirected into a surface and back through a stack that saves and restores the drawing set-up
// (viewport, view, 3D mode and the surface bound at each render-target index) beside the
// device's own target stack. The application surface is an ordinary surface whose id the run
// globals keep and which scripts cannot free. Main thread only.
#include <cstdint>

class TBitmap;

struct Surface {
  int32_t id = -1;
  int32_t textureId = -1;  // render-target texture entry; -1 while a resize has released it
  int32_t width = 0;
  int32_t height = 0;
};

// Levels the saved-state stack holds at most (the device's own stack holds 8).
constexpr int32_t kSurfaceStackFrames = 36;

// A new surface of width x height (id < 0), or the render target made again for an existing
// record. -1 when the record is missing or its render target cannot be made (a new record is
// then removed; the application surface's recorded size becomes 1 x 1).
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
// The same with a texture kind: 1 and 2 ask for format codes 12 and 13 (no device format: -1).
int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t kind);
bool GR_Surface_Exists(int32_t id);
Surface* GR_Surface_Get(int32_t id);
// The ids of every surface in table order, up to capacity into out (null with 0); the count.
int32_t GR_Surface_Ids(int32_t* out, int32_t capacity);
// The application surface: its recorded size; otherwise the record's; -1 when missing.
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
// Releases the surface's texture, leaving the record. A surface bound at index 0 first has its
// target reset once; one bound only at 1..3 is unbound there. Null when missing.
Surface* GR_Surface_ReleaseTexture(int32_t id);
// Frees a surface; without force the application surface stays.
void GR_Surface_Free(int32_t id, bool force);
// A new empty render target of the new size under the same id.
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
// Frees every surface (their render targets do not survive a device reset); the application
// surface id becomes the "none" marker.
void GR_Surface_FreeAll();

// Index 0 saves the drawing set-up, makes the surface the device target and sets viewport and
// view to the surface (through the default camera in version-2 games); indexes 1..3 only bind
// it. A ninth nested index-0 set shows "surface stack is full - ..." (not aborting) and changes
// nothing. False for a missing surface or texture, an index above 3 or no device.
bool GR_Surface_SetTarget(int32_t index, int32_t id);
// Returns drawing to the set-up saved by the last index-0 GR_Surface_SetTarget: the 3D flag stored
// back as it was (no states sent), then the saved viewport and view, or while the GUI layer is
// drawn the GUI's view instead.
bool GR_Surface_ResetTarget();
// The surface bound at render-target index 0..3; -1 for none.
int32_t GR_Surface_CurrentTarget(int32_t index);

// Levels on the surface stack.
int32_t GR_Surface_StackDepth();
// Pops one level, restoring the targets it saved.
void GR_Surface_PopTarget();
// Empties the stack without restoring anything.
void GR_Surface_ClearStack();

// Queue the surface's texture as quads; a missing surface draws nothing. Angles in degrees,
// colours script colours 0x00BBGGRR.
void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool across, bool down,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha);
// A rectangle of the surface as a new format-7 bitmap owned by the caller; null when nothing can
// be read.
TBitmap* GR_Surface_GetBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
