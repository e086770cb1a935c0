#pragma once
// The frame's output around the room: the copy of the application surface onto the back buffer
// (stretched, or letterboxed keeping its aspect ratio), the GUI layer's view and projection with
// the room-space rectangle the GUI events see, and in version-2 games the default camera through
// which a room without view cameras is seen. The GUI settings are DisplayGUI.h's. Main thread only.
#include <cstdint>

#include "Files/Graphics_API/Matrix.h"

// What GetGUIMatrices computes from the GUI settings, the back buffer and the application
// surface's place in it.
struct GUIMatrices {
  Matrix44 view;     // GUI coordinates to the back buffer's centred pixel space
  Matrix44 inverse;  // window pixels back to GUI coordinates
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
};

// Draws surface id over (x, y, w, h) of the back buffer, letterboxed when keepAspect is set, with
// blending, depth, fog, alpha test, stencil and culling off when resetStates is set (the GPU
// state cache then sends every state again with the next batch). Nothing when the application
// surface has no texture.
void DrawApplicationSurface(int32_t id, float x, float y, float w, float h, bool keepAspect, bool resetStates);

// The GUI layer's viewport (the whole back buffer), its orthographic projection and then
// SetGUIProjection.
void SetGUIView();
// The GUI view matrix, the kept inverse, and VisibleRect := the GUI rectangle the back buffer
// shows (each edge saturated to int32, NaN as 0); marks the cull rectangle dirty.
void SetGUIProjection();
// The GUI's matrices for the current settings and back-buffer size.
GUIMatrices GetGUIMatrices();

// Version-2 games: points the default camera at (x, y, w, h) turned by angle (degrees), makes it
// active and applies it. Nothing without a default camera.
void SetDefaultCameraView(float x, float y, float w, float h, float angle);
// Version-2 games, once the camera table is reset for a load: makes the default camera.
void InitDefaultCamera();
// The default camera's id (-1 none).
int32_t GUI_DefaultCameraId();
