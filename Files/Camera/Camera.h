#pragma once
// Cameras: in version-2 games every view of a room looks through a camera, a view matrix and a
// projection matrix with the plain 2-D view rectangle they describe, optionally following an
// instance and running scripts before, instead of and after its update. One manager keeps every
// camera in a table ordered by id; cameras are made from the rooms' views, by room copies and by
// script. Version-1 rooms (this game) have none, but cameras made by script still work. Main
// thread only.
#include <cstdint>
#include <vector>

#include "Files/Graphics_API/Matrix.h"

class CInstance;
struct ScriptValue;

class CCamera {
 public:
  CCamera();

  // Store the matrix and its inverse, recompute view x projection with its inverse and the plain
  // 2-D flag.
  void SetViewMatrix(const Matrix44& matrix);
  void SetProjMatrix(const Matrix44& matrix);
  // Orthographic view of the rectangle's size centred on (cx, cy), turned by the angle.
  void BuildOrthoView(float cx, float cy);
  // Perspective view whose plane z = 0 shows the rectangle, centred on (cx, cy).
  void BuildPerspectiveView(float cx, float cy);
  // Rebuilds the matrices around the rectangle's centre: perspective when the projection has a
  // perspective term, else orthographic.
  void RebuildAtCentre();

  // Once per drawn frame: the update script instead of everything else; else following the
  // target (borders, room clamp, speed limit); else a rebuild when the rectangle was changed.
  void Update();
  // The renderer takes the camera's matrices (and, for orthographic cameras, its view area).
  void ApplyMatrices() const;
  void RunBeginScript() const;
  void RunEndScript() const;

  bool Is2D() const { return m_plain2D; }
  const Matrix44& ViewMatrix() const { return m_view; }
  const Matrix44& ProjMatrix() const { return m_proj; }
  const Matrix44& ViewProjection() const { return m_viewProj; }
  const Matrix44& InverseViewProjection() const { return m_inverseViewProj; }

  int32_t m_id = -1;
  float m_viewX = 0.0f;
  float m_viewY = 0.0f;
  float m_viewWidth = 0.0f;
  float m_viewHeight = 0.0f;
  float m_speedX = 0.0f;  // most the view moves per update; negative: no limit
  float m_speedY = 0.0f;
  float m_borderX = 0.0f;  // margin the followed instance keeps from the edges
  float m_borderY = 0.0f;
  float m_angle = 0.0f;   // degrees
  int32_t m_target = -1;  // instance id (100000 or more) or object index; -1 none
  int32_t m_beginScript = -1;
  int32_t m_endScript = -1;
  int32_t m_updateScript = -1;
  bool m_rectangleChanged = false;  // set by the view position, size and angle setters

 private:
  void RunScript(int32_t script) const;
  void Recompute();

  Matrix44 m_proj;
  Matrix44 m_view;
  Matrix44 m_viewProj;
  Matrix44 m_inverseProj;
  Matrix44 m_inverseView;
  Matrix44 m_inverseViewProj;
  bool m_plain2D = true;
};

// The rectangle a view entry of a room asks for.
struct CameraViewEntry {
  float xview, yview, wview, hview;
  int32_t hborder, vborder, hspeed, vspeed, objectFollowed;
};

class CCameraManager {
 public:
  CCameraManager() = default;
  ~CCameraManager();
  CCameraManager(const CCameraManager&) = delete;
  CCameraManager& operator=(const CCameraManager&) = delete;

  // A new camera with the next id.
  CCamera* CreateCamera();
  CCamera* CreateCameraFromView(const CameraViewEntry& view);
  // A new camera with the source's rectangle, speeds, borders, angle, target and scripts and its
  // matrices; null when the source does not exist.
  CCamera* CloneCamera(int32_t id);
  CCamera* GetCamera(int32_t id);
  const CCamera* GetCamera(int32_t id) const;
  // -1: no camera active; an existing id: that camera; any other id changes nothing.
  void SetActiveCamera(int32_t id);
  CCamera* GetActiveCamera() const { return m_active; }
  void DestroyCamera(int32_t id);
  // Frees every camera; ids start again from 0.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(m_cameras.size()); }

  // The instance camera scripts run on (made at room start, deleted at room end, version 2).
  void MakeWorkingInstance();
  void DeleteWorkingInstance();
  CInstance* WorkingInstance() const { return m_workingInstance; }

  int32_t m_defaultCamera = -1;

 private:
  int32_t Find(int32_t id) const;

  std::vector<CCamera*> m_cameras;  // ascending ids
  int32_t m_nextId = 0;
  CCamera* m_active = nullptr;
  CInstance* m_workingInstance = nullptr;
  mutable int32_t m_cachedIndex = 0;
};
extern CCameraManager g_CameraManager;
