#pragma once
// The bytes of one instance record of the game save, written out by hand from the record's
// layout (every item little-endian: s32, f32 or u32; flags as 0 or 1; then the slot count and one
// value record per slot). Tests compare what CInstance::SaveToBuffer writes, alone or inside a
// whole save stream, with these bytes. The defaults are those of a new instance without object.
#include <cstdint>
#include <optional>
#include <vector>

struct InstanceRecordFields {
  int32_t id = 0;
  bool deactivated = false;
  int32_t objectIndex = 0;
  int32_t spriteIndex = -1;
  float imageIndex = 0.0f, imageSpeed = 1.0f, imageXScale = 1.0f, imageYScale = 1.0f, imageAngle = 0.0f,
        imageAlpha = 1.0f;
  uint32_t imageBlend = 0xFFFFFF;
  int32_t maskIndex = -1;
  float depth = 0.0f;
  bool boxPrecise = false;
  float x = 0.0f, y = 0.0f, xstart = 0.0f, ystart = 0.0f, xprevious = 0.0f, yprevious = 0.0f;
  float direction = 0.0f, speed = 0.0f, friction = 0.0f, gravityDirection = 270.0f, gravity = 0.0f;
  float hspeed = 0.0f, vspeed = 0.0f;
  int32_t bboxLeft = 0, bboxRight = 0, bboxTop = 0, bboxBottom = 0;  // the record's order
  bool visible = true, solid = false, persistent = false;
  int32_t alarm[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool markedForDestruction = false;
  int32_t pathIndex = -1;
  float pathPosition = 0.0f, pathPositionPrevious = 0.0f, pathSpeed = 0.0f, pathScale = 1.0f, pathOrientation = 0.0f;
  int32_t pathEndAction = 0;
  float pathXStart = 0.0f, pathYStart = 0.0f;
  int32_t timelineIndex = -1;
  float timelinePrevPosition = 0.0f, timelinePosition = 0.0f, timelineSpeed = 1.0f;
  bool timelineRunning = false, timelineLoop = false, outsideRoom = false;
  // The instance-variable slots: a real, or nullopt for a slot never written (saved unset). An
  // empty list writes no slot item at all (an instance without slots).
  std::vector<std::optional<double>> slots;
};

// The record's bytes, item by item.
std::vector<uint8_t> InstanceRecordBytes(const InstanceRecordFields& fields);
