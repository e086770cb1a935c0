#pragma once
// The bodies of the texture, surface and read-back built-ins of the graphics library: texture
// queries and settings, surfaces (create, target, draw, save, read, copy) and screen saves and
// pixel reads. Their rows in the graphics registrar's table name them; each body checks its
// argument count and reports misuse through the run-time error routine as the built-in's
// description says. Main thread only.
#include "Files/Code/Function.h"

#define SURFACE_BUILTIN(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// Texture handles and coordinates of resources.
SURFACE_BUILTIN(F_SpriteGetTexture);
SURFACE_BUILTIN(F_BackgroundGetTexture);
SURFACE_BUILTIN(F_FontGetTexture);
SURFACE_BUILTIN(F_SpriteGetUVs);
SURFACE_BUILTIN(F_BackgroundGetUVs);
SURFACE_BUILTIN(F_FontGetUVs);

// Textures.
SURFACE_BUILTIN(F_TextureExists);
SURFACE_BUILTIN(F_TextureGetWidth);
SURFACE_BUILTIN(F_TextureGetHeight);
SURFACE_BUILTIN(F_TextureGetUVs);
SURFACE_BUILTIN(F_TexturePreload);
SURFACE_BUILTIN(F_TextureSetPriority);
SURFACE_BUILTIN(F_TextureSetInterpolation);
SURFACE_BUILTIN(F_TextureSetInterpolationExt);
SURFACE_BUILTIN(F_TextureSetRepeat);
SURFACE_BUILTIN(F_TextureSetRepeatExt);
SURFACE_BUILTIN(F_TextureSetBlending);
SURFACE_BUILTIN(F_TextureGlobalScale);
SURFACE_BUILTIN(F_DrawTextureFlush);

// Surfaces.
SURFACE_BUILTIN(F_SurfaceCreate);
SURFACE_BUILTIN(F_SurfaceCreateExt);
SURFACE_BUILTIN(F_SurfaceCreateSpecial);
SURFACE_BUILTIN(F_SurfaceResize);
SURFACE_BUILTIN(F_SurfaceFree);
SURFACE_BUILTIN(F_SurfaceExists);
SURFACE_BUILTIN(F_SurfaceGetWidth);
SURFACE_BUILTIN(F_SurfaceGetHeight);
SURFACE_BUILTIN(F_SurfaceGetTexture);
SURFACE_BUILTIN(F_SurfaceSetTarget);
SURFACE_BUILTIN(F_SurfaceSetTargetExt);
SURFACE_BUILTIN(F_SurfaceResetTarget);
SURFACE_BUILTIN(F_DrawSurface);
SURFACE_BUILTIN(F_DrawSurfaceExt);
SURFACE_BUILTIN(F_DrawSurfaceStretched);
SURFACE_BUILTIN(F_DrawSurfaceStretchedExt);
SURFACE_BUILTIN(F_DrawSurfacePart);
SURFACE_BUILTIN(F_DrawSurfacePartExt);
SURFACE_BUILTIN(F_DrawSurfaceGeneral);
SURFACE_BUILTIN(F_DrawSurfaceTiled);
SURFACE_BUILTIN(F_DrawSurfaceTiledExt);
SURFACE_BUILTIN(F_SurfaceSave);
SURFACE_BUILTIN(F_SurfaceSavePart);
SURFACE_BUILTIN(F_SurfaceGetPixel);
SURFACE_BUILTIN(F_SurfaceGetPixelExt);
SURFACE_BUILTIN(F_SurfaceCopy);
SURFACE_BUILTIN(F_SurfaceCopyPart);

// Screen read-back.
SURFACE_BUILTIN(F_ScreenSave);
SURFACE_BUILTIN(F_ScreenSavePart);
SURFACE_BUILTIN(F_DrawGetPixel);
SURFACE_BUILTIN(F_DrawGetPixelExt);

#undef SURFACE_BUILTIN
