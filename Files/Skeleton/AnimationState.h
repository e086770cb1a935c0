#pragma once
// Plays animations on numbered tracks over a posed skeleton: each track has one current entry
// that advances its time and applies its animation, cross-fading from the entry it replaced over
// the mix duration that AnimationStateData gives. Higher tracks apply over lower ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Files/Skeleton/Animation.h"
#include "Files/Skeleton/Extension.h"

struct SkeletonData;
struct AnimationState;

struct AnimationMix {
  const Animation* from;
  const Animation* to;
  float duration;
};

struct AnimationStateData : ExtensionAllocated {
  const SkeletonData* skeletonData = nullptr;
  float defaultMix = 0;
  std::vector<AnimationMix> mixes;  // newest first
};

enum AnimationEventType : int32_t { ANIMATION_START, ANIMATION_END, ANIMATION_COMPLETE, ANIMATION_EVENT };

using AnimationListener = std::function<void(AnimationState*, int32_t track, int32_t type, Event*, int32_t loops)>;

struct TrackEntry : ExtensionAllocated {
  AnimationState* state = nullptr;
  TrackEntry* next = nullptr;
  TrackEntry* previous = nullptr;
  const Animation* animation = nullptr;
  int32_t loop = 0;
  float delay = 0, time = 0, lastTime = -1, endTime = 0, timeScale = 1;
  AnimationListener listener;
  float mixTime = 0, mixDuration = 0, mix = 1;
};

struct AnimationState : ExtensionAllocated {
  AnimationStateData* data = nullptr;
  float timeScale = 1;
  AnimationListener listener;
  std::vector<TrackEntry*> tracks;
  void* userData = nullptr;
  std::vector<Event*> events;  // fired in one apply of one track; grows as needed
  ~AnimationState();
};

AnimationStateData* AnimationStateData_Create(const SkeletonData* data);
void AnimationStateData_Free(AnimationStateData* data);
void AnimationStateData_SetMix(AnimationStateData* data, const Animation* from, const Animation* to, float duration);
// Nothing unless both animations exist.
void AnimationStateData_SetMixByName(AnimationStateData* data, const char* from, const char* to, float duration);
float AnimationStateData_GetMix(const AnimationStateData* data, const Animation* from, const Animation* to);

AnimationState* AnimationState_Create(AnimationStateData* data);
void AnimationState_Free(AnimationState* state);
TrackEntry* AnimationState_SetAnimation(AnimationState* state, int32_t track, const Animation* animation, bool loop);
void AnimationState_ClearTrack(AnimationState* state, int32_t track);
// The track's current entry, or null when it is out of range or empty.
TrackEntry* AnimationState_GetCurrent(const AnimationState* state, int32_t track);
void AnimationState_Update(AnimationState* state, float delta);
void AnimationState_Apply(AnimationState* state, Skeleton* skeleton);
