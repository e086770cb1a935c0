/*
 * Runs one current entry per track and poses the skeleton from it, telling listeners as entries
 * start, end, complete or fire events. Update moves the clocks, starts queued entries and clears
 * finished ones; Apply poses the skeleton and stores the time reached in lastTime, which the next
 * Update reads. Entries hang in two chains owned by the state: next for those waiting, previous
 * for those fading out. Listeners may change a track during a call, so SetCurrent and Apply look
 * at its slot again before going on.
 */
#include "Files/Skeleton/AnimationState.h"

#include <cmath>

#include "Files/Skeleton/SkeletonData.h"

namespace {

// Frees the entry with whatever it is fading from. It does not follow next; DisposeQueue does
// that.
void DisposeEntry(TrackEntry* entry) {
  if (entry == nullptr) return;
  DisposeEntry(entry->previous);
  delete entry;
}

void DisposeQueue(TrackEntry* entry) {
  while (entry != nullptr) {
    TrackEntry* const next = entry->next;
    DisposeEntry(entry);
    entry = next;
  }
}

TrackEntry* ExpandTo(AnimationState* state, int32_t index) {
  if (index < static_cast<int32_t>(state->tracks.size())) return state->tracks[index];
  // Skipped tracks become null, meaning empty. The index must not be negative; the callers see to
  // that.
  state->tracks.resize(static_cast<size_t>(index) + 1, nullptr);
  return nullptr;
}

void Notify(AnimationState* state, TrackEntry* entry, int32_t track, int32_t type, Event* event, int32_t loops) {
  if (entry != nullptr && entry->listener) entry->listener(state, track, type, event, loops);
}

void NotifyState(AnimationState* state, int32_t track, int32_t type, Event* event, int32_t loops) {
  if (state->listener) state->listener(state, track, type, event, loops);
}

void SetCurrent(AnimationState* state, int32_t index, TrackEntry* entry) {
  if (TrackEntry* const current = ExpandTo(state, index)) {
    TrackEntry* const previous = current->previous;
    // Detached so that the two can be kept or freed separately; still linked, freeing current
    // would also free the entry kept as the new fade source.
    current->previous = nullptr;
    Notify(state, current, index, ANIMATION_END, nullptr, 0);
    NotifyState(state, index, ANIMATION_END, nullptr, 0);
    entry->mixDuration = AnimationStateData_GetMix(state->data, current->animation, entry->animation);
    if (entry->mixDuration > 0) {
      entry->mixTime = 0;
      // During a running fade, the new entry fades from whichever side was ahead. At mixTime 0.1
      // of 0.4 the ratio is 0.25, so the older entry stays and current is freed; at 0.3 it is 0.75
      // and current stays.
      if (previous != nullptr && current->mixDuration > 0 && current->mixTime / current->mixDuration < 0.5f) {
        entry->previous = previous;
        DisposeEntry(current);
      } else {
        entry->previous = current;
        DisposeEntry(previous);
      }
    } else {
      DisposeEntry(current);
      DisposeEntry(previous);
    }
  }
  state->tracks[index] = entry;
  Notify(state, entry, index, ANIMATION_START, nullptr, 0);
  // The start listener may have set or cleared this track, and so freed entry.
  if (state->tracks[index] != entry) return;
  NotifyState(state, index, ANIMATION_START, nullptr, 0);
}

}  // namespace

AnimationStateData* AnimationStateData_Create(const SkeletonData* data) {
  auto* const stateData = new AnimationStateData;
  stateData->skeletonData = data;
  return stateData;
}

void AnimationStateData_Free(AnimationStateData* data) { delete data; }

void AnimationStateData_SetMix(AnimationStateData* data, const Animation* from, const Animation* to, float duration) {
  for (AnimationMix& mix : data->mixes) {
    // Matched by pointer and direction: a mix from A to B does not cover B to A.
    if (mix.from == from && mix.to == to) {
      mix.duration = duration;
      return;
    }
  }
  data->mixes.insert(data->mixes.begin(), AnimationMix{from, to, duration});
}

void AnimationStateData_SetMixByName(AnimationStateData* data, const char* from, const char* to, float duration) {
  const Animation* const a = SkeletonData_FindAnimation(data->skeletonData, from);
  const Animation* const b = SkeletonData_FindAnimation(data->skeletonData, to);
  if (a != nullptr && b != nullptr) AnimationStateData_SetMix(data, a, b, duration);
}

float AnimationStateData_GetMix(const AnimationStateData* data, const Animation* from, const Animation* to) {
  for (const AnimationMix& mix : data->mixes) {
    if (mix.from == from && mix.to == to) return mix.duration;
  }
  return data->defaultMix;
}

AnimationState::~AnimationState() {
  for (TrackEntry* entry : tracks) DisposeQueue(entry);
}

AnimationState* AnimationState_Create(AnimationStateData* data) {
  auto* const state = new AnimationState;
  state->data = data;
  state->events.reserve(64);
  return state;
}

void AnimationState_Free(AnimationState* state) { delete state; }

TrackEntry* AnimationState_SetAnimation(AnimationState* state, int32_t track, const Animation* animation, bool loop) {
  if (track < 0 || animation == nullptr) return nullptr;
  if (TrackEntry* const current = ExpandTo(state, track)) {
    // Waiting entries go first, because SetCurrent does not free what hangs on current's next.
    DisposeQueue(current->next);
    current->next = nullptr;
  }
  auto* const entry = new TrackEntry;
  entry->state = state;
  entry->animation = animation;
  entry->loop = loop ? 1 : 0;
  entry->endTime = animation->duration;
  // ANIMATION_START is sent in here, so a listener put on the returned entry comes too late for
  // it.
  SetCurrent(state, track, entry);
  return entry;
}

void AnimationState_ClearTrack(AnimationState* state, int32_t track) {
  if (track < 0 || track >= static_cast<int32_t>(state->tracks.size())) return;
  TrackEntry* const current = state->tracks[track];
  if (current == nullptr) return;
  Notify(state, current, track, ANIMATION_END, nullptr, 0);
  NotifyState(state, track, ANIMATION_END, nullptr, 0);
  state->tracks[track] = nullptr;
  DisposeQueue(current);
}

TrackEntry* AnimationState_GetCurrent(const AnimationState* state, int32_t track) {
  return track >= 0 && track < static_cast<int32_t>(state->tracks.size()) ? state->tracks[track] : nullptr;
}

void AnimationState_Update(AnimationState* state, float delta) {
  delta *= state->timeScale;
  for (size_t i = 0; i < state->tracks.size(); ++i) {
    TrackEntry* const current = state->tracks[i];
    if (current == nullptr) continue;
    current->time += delta * current->timeScale;
    if (TrackEntry* const previous = current->previous) {
      // The fade keeps the outgoing entry's pace, not that of current.
      const float d = previous->timeScale * delta;
      previous->time += d;
      current->mixTime += d;
    }
    if (TrackEntry* const next = current->next) {
      // With lastTime 2.1 and delay 2 the next entry starts at 0.1, keeping the overshoot; with
      // lastTime 1.9 it gets -0.1 and waits.
      next->time = current->lastTime - next->delay;
      if (next->time >= 0) {
        current->next = nullptr;
        SetCurrent(state, static_cast<int32_t>(i), next);
      }
    } else if (current->loop == 0 && current->lastTime >= current->endTime) {
      // lastTime is set by Apply, so the final pose has been applied before the track is cleared.
      AnimationState_ClearTrack(state, static_cast<int32_t>(i));
    }
  }
}

void AnimationState_Apply(AnimationState* state, Skeleton* skeleton) {
  for (size_t i = 0; i < state->tracks.size(); ++i) {
    TrackEntry* const current = state->tracks[i];
    if (current == nullptr) continue;
    const int32_t track = static_cast<int32_t>(i);
    state->events.clear();
    float time = current->time;
    if (current->loop == 0 && time > current->endTime) time = current->endTime;
    if (TrackEntry* const previous = current->previous) {
      float p = previous->time;
      if (previous->loop == 0 && p > previous->endTime) p = previous->endTime;
      // The outgoing animation is laid down in full and the current one mixed over it; without an
      // event list its events go unreported.
      Animation_Apply(previous->animation, skeleton, p, p, previous->loop != 0, nullptr);
      float alpha = current->mixDuration > 0 ? current->mixTime / current->mixDuration * current->mix : 1;
      if (alpha >= 1) {
        alpha = 1;
        DisposeEntry(previous);
        current->previous = nullptr;
      }
      Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop != 0, &state->events, alpha);
    } else if (current->mix == 1) {
      Animation_Apply(current->animation, skeleton, current->lastTime, time, current->loop != 0, &state->events);
    } else {
      Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop != 0, &state->events,
                    current->mix);
    }
    bool replaced = false;
    for (size_t e = 0; e < state->events.size() && !replaced; ++e) {
      Notify(state, current, track, ANIMATION_EVENT, state->events[e], 0);
      // A listener may have freed current, so the slot is compared before current is read again.
      replaced = state->tracks[i] != current;
      if (!replaced) NotifyState(state, track, ANIMATION_EVENT, state->events[e], 0);
      replaced = replaced || state->tracks[i] != current;
    }
    if (replaced) continue;
    const float end = current->endTime;
    // Completion is worked out only for someone to tell.
    const bool listened = current->listener || state->listener;
    // A loop completes when its wrapped time falls back: with end 2, going from 1.9 to 2.1
    // compares 1.9 with 0.1, and loops is 1. A single play completes on the step that reaches end.
    const bool complete =
        listened && (current->loop != 0 ? end != 0 && std::fmod(current->lastTime, end) > std::fmod(time, end)
                                        : current->lastTime < end && time >= end);
    if (complete) {
      const int32_t loops = end != 0 ? static_cast<int32_t>(std::trunc(time / end)) : 0;
      Notify(state, current, track, ANIMATION_COMPLETE, nullptr, loops);
      if (state->tracks[i] != current) continue;
      NotifyState(state, track, ANIMATION_COMPLETE, nullptr, loops);
      if (state->tracks[i] != current) continue;
    }
    // The unclamped time is kept, so a single play that runs on past its end does not complete
    // again.
    current->lastTime = current->time;
  }
}
