#pragma once
// Animations: named lists of timelines, each keying one property of the pose (a bone's rotation,
// position, scale or flip, a slot's colour or attachment, the draw order, a mesh's vertices, an
// IK constraint's mix and bend) or firing events, applied to a skeleton at a time, whole or
// mixed with a weight.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Files/Skeleton/Extension.h"

struct Attachment;
struct EventData;
struct Skeleton;

struct Event : ExtensionAllocated {
  const EventData* data = nullptr;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

enum TimelineType : int32_t {
  TIMELINE_SCALE,
  TIMELINE_ROTATE,
  TIMELINE_TRANSLATE,
  TIMELINE_COLOR,
  TIMELINE_ATTACHMENT,
  TIMELINE_EVENT,
  TIMELINE_DRAW_ORDER,
  TIMELINE_FFD,
  TIMELINE_IK,
  TIMELINE_FLIP_X,
  TIMELINE_FLIP_Y,
  TIMELINE_TYPE_COUNT
};
inline constexpr const char* kTimelineTypeNames[] = {
    "scale", "rotate", "translate", "color", "attachment", "events", "drawOrder", "ffd", "ik", "flipX", "flipY"};
static_assert(sizeof(kTimelineTypeNames) / sizeof(kTimelineTypeNames[0]) == TIMELINE_TYPE_COUNT);

// Floats per frame of the kinds that key numbers (time first), 1 for the others.
int32_t Timeline_Stride(int32_t type);

enum CurveType : int32_t { CURVE_LINEAR = 0, CURVE_STEPPED = 1, CURVE_BEZIER = 2 };
constexpr int32_t kCurveBlock = 19;  // the type, then nine sampled (x, y) points

struct Timeline : ExtensionAllocated {
  // What every apply reads comes first, together.
  int32_t type = TIMELINE_ROTATE;
  int32_t target = 0;      // bone, slot or constraint index; the slot count for draw order
  int32_t stride = 1;      // Timeline_Stride(type)
  int32_t frameCount = 0;  // frames.size() / stride
  // A rotate, translate or scale timeline whose frame times are those of the timeline before it
  // in its animation, of one of those kinds too (Animation_MarkSharedTimes sets it).
  bool sharesTimes = false;
  bool shaped = false;                           // some frame has been made stepped or a curve
  std::vector<float> frames;                     // per frame: time, then the keyed values (Timeline_Stride floats)
  std::vector<float> curves;                     // (frames - 1) x kCurveBlock for curve timelines
  std::vector<std::string> names;                // attachment: per frame
  std::vector<bool> hasName;                     // attachment: per frame, false for none
  std::vector<std::unique_ptr<Event>> events;    // event: per frame
  std::vector<std::vector<int32_t>> drawOrders;  // draw order: per frame, empty for set-up
  std::vector<std::vector<float>> vertices;      // ffd: per frame
  const Attachment* attachment = nullptr;        // ffd
  int32_t vertexCount = 0;                       // ffd

  Timeline(int32_t type, int32_t frameCount);
  int32_t FrameCount() const { return frameCount; }
  float Time(int32_t frame) const { return frames[static_cast<size_t>(frame) * stride]; }
  void SetLinear(int32_t frame);
  void SetStepped(int32_t frame);
  void SetCurve(int32_t frame, float cx1, float cy1, float cx2, float cy2);
  // Linear frames (the usual ones) answer here, without reading the curves of a timeline that
  // has only those; the others take the out-of-line path.
  float CurvePercent(int32_t frame, float percent) const {
    if (!shaped || curves.empty() ||
        curves[static_cast<size_t>(frame) * kCurveBlock] == static_cast<float>(CURVE_LINEAR))
      return percent;
    return ShapedPercent(frame, percent);
  }
  float ShapedPercent(int32_t frame, float percent) const;
  void Apply(Skeleton* skeleton, float lastTime, float time, std::vector<Event*>* events, float alpha) const;
};

struct Animation : ExtensionAllocated {
  std::string name;
  float duration = 0;
  std::vector<std::unique_ptr<Timeline>> timelines;
};

// Applies at time (both times taken modulo the duration when looping); fired events are appended.
void Animation_Apply(const Animation* animation, Skeleton* skeleton, float lastTime, float time, bool loop,
                     std::vector<Event*>* events);
void Animation_Mix(const Animation* animation, Skeleton* skeleton, float lastTime, float time, bool loop,
                   std::vector<Event*>* events, float alpha);
// Marks each timeline that can reuse where the time falls among the frames of the one before it;
// called once the animation's timelines are all read.
void Animation_MarkSharedTimes(Animation* animation);
