/*
 * Appends the fields one after another to a single vector, so the order of the statements is the
 * record's layout and moving one shifts the bytes after it. No padding or names are written
 * between items.
 */
#include "InstanceRecordBytes.h"

#include <cstring>

namespace {

// Copies the value in the host's byte order, which is little-endian only on such a host. The type
// of the argument sets the width: 4 bytes for a float, 8 for a double.
template <typename T>
void Put(std::vector<uint8_t>& bytes, T value) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

void S32(std::vector<uint8_t>& bytes, int32_t value) { Put(bytes, value); }
void F32(std::vector<uint8_t>& bytes, float value) { Put(bytes, value); }
// A flag takes four bytes, not one: true becomes 01 00 00 00.
void Flag(std::vector<uint8_t>& bytes, bool value) { Put(bytes, static_cast<int32_t>(value ? 1 : 0)); }

}  // namespace

std::vector<uint8_t> InstanceRecordBytes(const InstanceRecordFields& f) {
  std::vector<uint8_t> b;
  S32(b, f.id);
  Flag(b, f.deactivated);
  S32(b, f.objectIndex);
  S32(b, f.spriteIndex);
  for (float v : {f.imageIndex, f.imageSpeed, f.imageXScale, f.imageYScale, f.imageAngle, f.imageAlpha}) F32(b, v);
  Put(b, f.imageBlend);
  S32(b, f.maskIndex);
  F32(b, f.depth);
  Flag(b, f.boxPrecise);
  for (float v : {f.x, f.y, f.xstart, f.ystart, f.xprevious, f.yprevious, f.direction, f.speed, f.friction,
                  f.gravityDirection, f.gravity, f.hspeed, f.vspeed}) {
    F32(b, v);
  }
  for (int32_t v : {f.bboxLeft, f.bboxRight, f.bboxTop, f.bboxBottom}) S32(b, v);
  Flag(b, f.visible);
  Flag(b, f.solid);
  Flag(b, f.persistent);
  for (int32_t alarm : f.alarm) S32(b, alarm);
  Flag(b, f.markedForDestruction);
  S32(b, f.pathIndex);
  for (float v : {f.pathPosition, f.pathPositionPrevious, f.pathSpeed, f.pathScale, f.pathOrientation}) F32(b, v);
  S32(b, f.pathEndAction);
  F32(b, f.pathXStart);
  F32(b, f.pathYStart);
  S32(b, f.timelineIndex);
  for (float v : {f.timelinePrevPosition, f.timelinePosition, f.timelineSpeed}) F32(b, v);
  Flag(b, f.timelineRunning);
  Flag(b, f.timelineLoop);
  Flag(b, f.outsideRoom);
  // Slots {1.5, nullopt} give 20 bytes: the count 2, kind 0 with an 8-byte double, then the unset
  // kind alone.
  if (!f.slots.empty()) {
    S32(b, static_cast<int32_t>(f.slots.size()));
    for (const std::optional<double>& slot : f.slots) {
      if (slot) {
        S32(b, 0);  // real
        Put(b, *slot);
      } else {
        S32(b, 0xFFFFFF);  // unset: the kind alone
      }
    }
  }
  return b;
}
