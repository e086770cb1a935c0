/*
 * Poses a skeleton at a given time from keyed timelines and collects the events passed on the way.
 * Animation_Mix wraps the times of a looping animation, then walks the timelines in order: bone
 * kinds are applied directly from a KeyPlace, the others through Timeline::Apply. Interpolated
 * values are moved from the current pose towards the keyed one by alpha, while switches such as
 * attachments and flips are set outright. A last time greater than the current time means the
 * animation has wrapped. Animation_MarkSharedTimes must run once the keys and the timeline order
 * are final, since a marked timeline reuses the place found for the one before it.
 */
#include "Files/Skeleton/Animation.h"

#include <cmath>

#include "Files/Skeleton/Skeleton.h"

namespace {

// Past every frame: shows the last one (the time an attachment or event timeline uses after a wrap).
constexpr float kAfterAll = 2147483648.0f;

// Brings a difference of angles to the shorter way round: 350 becomes -10 and -190 becomes 170.
// Exactly 180 or -180 stays.
float WrapDegrees(float amount) {
  while (amount > 180) amount -= 360;
  while (amount < -180) amount += 360;
  return amount;
}

// The first frame whose time is greater than time (frame times ascend).
int32_t Search(const Timeline& t, float time) {
  // With times 0, 1, 2 and time 1, mid is 1, its time is not greater, and the answer is 2. When no
  // frame is later the last index comes back regardless, so callers deal with times at or past the
  // last frame first.
  int32_t low = 0, high = t.FrameCount() - 1;
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (t.Time(mid) > time) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

// The frame at or before time for the kinds without interpolation.
int32_t FrameAt(const Timeline& t, float time) {
  // time must not lie before the first frame: Search would then give 0 and the result would be -1.
  const int32_t count = t.FrameCount();
  return time >= t.Time(count - 1) ? count - 1 : Search(t, time) - 1;
}

// Where a time falls among a timeline's frames: before the first (next 0: nothing applies), at
// or after the last (next == the frame count), or between frames next - 1 and next at percent
// (clamped, before the timeline's curve).
struct KeyPlace {
  int32_t next;
  float percent;
};

[[gnu::always_inline]] inline KeyPlace Locate(const Timeline& t, float time) {
  const int32_t count = t.FrameCount();
  if (count == 0 || time < t.Time(0)) return {0, 0};
  // Tested before the search, which needs a later frame to exist. It also settles a timeline of
  // one frame.
  if (time >= t.Time(count - 1)) return {count, 0};
  const int32_t next = Search(t, time);
  const float previousTime = t.Time(next - 1), nextTime = t.Time(next);
  // With keys at 1 and 3 and time 1.5 this is 1 - (-1.5 / -2) = 0.25. The divisor is not 0, even
  // where keys share a time, because the search picks a next frame later than time and a previous
  // one that is not.
  const float percent = 1 - (time - nextTime) / (previousTime - nextTime);
  return {next, percent < 0 ? 0 : percent > 1 ? 1 : percent};
}

// Sets out (Stride - 1 values) at place; false before the first frame. The stride is the
// timeline's own (Timeline_Stride of its kind), fixed here so the per-key loops unroll. Inlined:
// out is read back at once as a pair, and through memory that stalls on its two separate stores.
template <int32_t Stride>
[[gnu::always_inline]] inline bool Values(const Timeline& t, KeyPlace place, float* out) {
  if (place.next == 0) return false;
  const float* const frames = t.frames.data();
  if (place.next == t.FrameCount()) {
    // From the last key on, its values are held. Element 0 of each frame is its time, so the
    // values start at 1 and land in out from 0.
    for (int32_t i = 1; i < Stride; ++i) out[i - 1] = frames[static_cast<size_t>(place.next - 1) * Stride + i];
    return true;
  }
  const float* const a = frames + static_cast<size_t>(place.next - 1) * Stride;
  const float* const b = a + Stride;
  // A curve belongs to the frame it starts from, hence next - 1.
  const float percent = t.CurvePercent(place.next - 1, place.percent);
  for (int32_t i = 1; i < Stride; ++i) out[i - 1] = a[i] + (b[i] - a[i]) * percent;
  return true;
}

template <int32_t Stride>
[[gnu::always_inline]] inline bool Values(const Timeline& t, float time, float* out) {
  return Values<Stride>(t, Locate(t, time), out);
}

[[gnu::always_inline]] inline void ApplyRotate(const Timeline& t, Skeleton* s, KeyPlace place, float alpha) {
  if (place.next == 0) return;
  Bone* const bone = s->bones[t.target].get();
  if (place.next == t.FrameCount()) {
    // The key is an offset from the bone's setup rotation. The difference from the present
    // rotation is wrapped, so the blend turns the shorter way.
    const float amount =
        WrapDegrees(bone->data->rotation + t.frames[static_cast<size_t>(place.next - 1) * 2 + 1] - bone->rotation);
    bone->rotation += amount * alpha;
    return;
  }
  const float percent = t.CurvePercent(place.next - 1, place.percent);
  const float previous = t.frames[static_cast<size_t>(place.next - 1) * 2 + 1];
  // Wrapping between the keys keeps the turn short: from 170 to -170 the raw difference is -340
  // and becomes 20, so halfway is 180 and not 0. The second wrap does the same between the present
  // rotation and the target.
  float amount = WrapDegrees(t.frames[static_cast<size_t>(place.next) * 2 + 1] - previous);
  amount = WrapDegrees(bone->data->rotation + (previous + amount * percent) - bone->rotation);
  bone->rotation += amount * alpha;
}

[[gnu::always_inline]] inline void ApplyTranslate(const Timeline& t, Skeleton* s, KeyPlace place, float alpha) {
  float v[2];
  if (!Values<3>(t, place, v)) return;
  Bone* const bone = s->bones[t.target].get();
  // Keys are offsets from the setup position. Alpha 1 reaches the target; 0.5 goes half the way
  // from wherever earlier timelines left the bone.
  bone->x += (bone->data->x + v[0] - bone->x) * alpha;
  bone->y += (bone->data->y + v[1] - bone->y) * alpha;
}

[[gnu::always_inline]] inline void ApplyScale(const Timeline& t, Skeleton* s, KeyPlace place, float alpha) {
  float v[2];
  if (!Values<3>(t, place, v)) return;
  Bone* const bone = s->bones[t.target].get();
  // Scale keys multiply the setup scale, so a key of 1 gives the setup scale itself.
  bone->scaleX += (bone->data->scaleX * v[0] - bone->scaleX) * alpha;
  bone->scaleY += (bone->data->scaleY * v[1] - bone->scaleY) * alpha;
}

// Animation_Mix treats a bone kind that is neither rotate nor translate as scale, so a kind added
// here needs its own case there.
bool BoneKind(int32_t type) { return type == TIMELINE_ROTATE || type == TIMELINE_TRANSLATE || type == TIMELINE_SCALE; }

}  // namespace

// Floats in a frame, the time included. These must agree with the strides written out in
// Values<3>, Values<5> and the rotate and flip indexing, or frames would be read out of step. The
// default of 1 holds the time alone; attachments, draw orders, deformations and events keep their
// data in separate arrays.
int32_t Timeline_Stride(int32_t type) {
  switch (type) {
    case TIMELINE_SCALE:
    case TIMELINE_TRANSLATE:
    case TIMELINE_IK:
      return 3;
    case TIMELINE_ROTATE:
    case TIMELINE_FLIP_X:
    case TIMELINE_FLIP_Y:
      return 2;
    case TIMELINE_COLOR:
      return 5;
    default:
      return 1;
  }
}

Timeline::Timeline(int32_t kind, int32_t count) : type(kind), stride(Timeline_Stride(kind)), frameCount(count) {
  frames.assign(static_cast<size_t>(count) * stride, 0.0f);
  // Curves lie between frames, so there is one block fewer than there are frames, and the curve
  // setters must not be called for the last frame.
  if (count > 1) curves.assign(static_cast<size_t>(count - 1) * kCurveBlock, 0.0f);
}

void Timeline::SetLinear(int32_t frame) {
  // Only the kind is written. The shaped flag stays as it is, since another frame may have a
  // curve.
  curves[static_cast<size_t>(frame) * kCurveBlock] = static_cast<float>(CURVE_LINEAR);
}
void Timeline::SetStepped(int32_t frame) {
  curves[static_cast<size_t>(frame) * kCurveBlock] = static_cast<float>(CURVE_STEPPED);
  shaped = true;
}

void Timeline::SetCurve(int32_t frame, float cx1, float cy1, float cx2, float cy2) {
  // The forward differences of ten subdivisions, with their coefficients as the decimal constants
  // 3/10, 3/100, 1/1000, 6/100 and 6/1000 (not worked out from 1/10 in single precision, which
  // gives 3/100 and 6/100 one bit above).
  constexpr float pre1 = 0.3f, pre2 = 0.03f, pre3 = 0.001f, pre4 = 0.06f, pre5 = 0.006f;
  // The curve runs from (0,0) to (1,1) with two control points. Written as a polynomial in t, its
  // coefficients are 3 * c1, 3 * tmp1 and tmp2; with steps of 1/10 they give the first, second and
  // third differences below. Control points at 1/3 and 2/3 make tmp1 and tmp2 zero and each step
  // about 0.1, a straight line.
  const float tmp1x = -cx1 * 2 + cx2, tmp1y = -cy1 * 2 + cy2;
  const float tmp2x = (cx1 - cx2) * 3 + 1, tmp2y = (cy1 - cy2) * 3 + 1;
  float dfx = cx1 * pre1 + tmp1x * pre2 + tmp2x * pre3, dfy = cy1 * pre1 + tmp1y * pre2 + tmp2y * pre3;
  float ddfx = tmp1x * pre4 + tmp2x * pre5, ddfy = tmp1y * pre4 + tmp2y * pre5;
  const float dddfx = tmp2x * pre5, dddfy = tmp2y * pre5;
  // The block holds the kind first, then x, y pairs, so kCurveBlock must be odd for the last pair
  // to fit. The end points (0,0) and (1,1) are not stored; ShapedPercent supplies them.
  float* const block = &curves[static_cast<size_t>(frame) * kCurveBlock];
  block[0] = static_cast<float>(CURVE_BEZIER);
  shaped = true;
  float x = dfx, y = dfy;
  for (int32_t i = 1; i < kCurveBlock; i += 2) {
    block[i] = x;
    block[i + 1] = y;
    // Each point follows from the last by additions alone. The first difference must take the
    // second before the second takes the third, or the points leave the curve.
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    x += dfx;
    y += dfy;
  }
}

float Timeline::ShapedPercent(int32_t frame, float percent) const {
  const float* const block = &curves[static_cast<size_t>(frame) * kCurveBlock];
  // A stepped frame keeps its own value until the next key is reached.
  if (block[0] == static_cast<float>(CURVE_STEPPED)) return 0;
  float x0 = 0, y0 = 0;
  for (int32_t i = 1; i < kCurveBlock; i += 2) {
    const float x = block[i], y = block[i + 1];
    // Linear between neighbouring points: with (0.2, 0.1) and (0.4, 0.3), percent 0.3 gives 0.1 +
    // 0.2 * 0.1 / 0.2 = 0.2. Two points with the same x would divide by zero, so y is taken
    // directly.
    if (x >= percent) return x == x0 ? y : y0 + (y - y0) * (percent - x0) / (x - x0);
    x0 = x;
    y0 = y;
  }
  // Past the last stored point the line runs on to (1,1): from (0.9, 0.8), percent 0.95 gives 0.9.
  // If that point already has x = 1, the answer is 1.
  return 1 - x0 != 0 ? y0 + (1 - y0) * (percent - x0) / (1 - x0) : 1;
}

void Timeline::Apply(Skeleton* s, float lastTime, float time, std::vector<Event*>* fired, float alpha) const {
  const int32_t count = FrameCount();
  if (count == 0) return;
  float v[4];
  switch (type) {
    case TIMELINE_ROTATE:
      ApplyRotate(*this, s, Locate(*this, time), alpha);
      return;
    case TIMELINE_TRANSLATE:
      ApplyTranslate(*this, s, Locate(*this, time), alpha);
      return;
    case TIMELINE_SCALE:
      ApplyScale(*this, s, Locate(*this, time), alpha);
      return;
    case TIMELINE_COLOR: {
      if (!Values<5>(*this, time, v)) return;
      Slot* const slot = s->slots[target].get();
      float* const colour[4] = {&slot->r, &slot->g, &slot->b, &slot->a};
      // At full alpha the value is assigned, not blended, so it arrives without rounding.
      for (int i = 0; i < 4; ++i) *colour[i] = alpha < 1 ? *colour[i] + (v[i] - *colour[i]) * alpha : v[i];
      return;
    }
    case TIMELINE_IK: {
      const KeyPlace place = Locate(*this, time);
      if (!Values<3>(*this, place, v)) return;
      IkConstraint* const ik = s->ikConstraints[target].get();
      const int32_t last = place.next == count ? count - 1 : place.next - 1;
      ik->mix += (v[0] - ik->mix) * alpha;
      // The bend direction is a switch, so it is neither interpolated nor weighted by alpha; it
      // comes from the key at or before time.
      ik->bendDirection = static_cast<int32_t>(frames[static_cast<size_t>(last) * 3 + 2]);
      return;
    }
    case TIMELINE_ATTACHMENT:
    case TIMELINE_FLIP_X:
    case TIMELINE_FLIP_Y: {
      if (time < Time(0)) {
        // After a wrap, a key near the end may have been skipped. With keys at 0.5 and 1.9, a last
        // time of 1.8 and a time of 0.1, this call sets the key at 1.9. It does not recurse again,
        // because its time is later than lastTime.
        if (lastTime > time) Apply(s, lastTime, kAfterAll, nullptr, 0);
        return;
      }
      // After a wrap, -1 lies before every key, so the test below cannot take the key for one
      // already set.
      if (lastTime > time) lastTime = -1;
      const int32_t frame = FrameAt(*this, time);
      // A key passed by an earlier apply is not set again, so an attachment or flip changed since
      // then stays until the next key.
      if (lastTime > Time(frame)) return;
      if (type == TIMELINE_ATTACHMENT) {
        Slot* const slot = s->slots[target].get();
        // A key without a name clears the slot. The target is both the slot's index and the one
        // the attachment is looked up under.
        Slot_SetAttachment(slot, hasName[frame] ? Skeleton_GetAttachment(s, target, names[frame].c_str()) : nullptr);
      } else {
        Bone* const bone = s->bones[target].get();
        (type == TIMELINE_FLIP_X ? bone->flipX : bone->flipY) = static_cast<int32_t>(frames[frame * 2 + 1]);
      }
      return;
    }
    case TIMELINE_DRAW_ORDER: {
      if (time < Time(0)) return;
      // An empty order stands for the setup order; otherwise entry i is the index of the slot
      // drawn at position i.
      const std::vector<int32_t>& order = drawOrders[FrameAt(*this, time)];
      const size_t slots = s->slots.size();
      for (size_t i = 0; i < slots && i < s->drawOrder.size(); ++i) {
        s->drawOrder[i] = order.empty() ? s->slots[i].get() : s->slots[order[i]].get();
      }
      return;
    }
    case TIMELINE_FFD: {
      Slot* const slot = s->slots[target].get();
      // The offsets fit one attachment only, so nothing happens while the slot shows another.
      if (slot->attachment != attachment || time < Time(0)) return;
      // A deformation of another size has no matching values to blend from, so the array starts
      // anew and the keyed values are taken in full.
      if (slot->deform.size() != static_cast<size_t>(vertexCount)) {
        alpha = 1;
        slot->deform.assign(static_cast<size_t>(vertexCount), 0.0f);
      }
      // Starts from the last frame held as it is, with b null; only a time before that frame
      // brings in a second one to interpolate.
      const std::vector<float>* a = &vertices[count - 1];
      const std::vector<float>* b = nullptr;
      float percent = 0;
      if (time < Time(count - 1)) {
        const int32_t next = Search(*this, time);
        const float previousTime = Time(next - 1), nextTime = Time(next);
        percent = 1 - (time - nextTime) / (previousTime - nextTime);
        percent = CurvePercent(next - 1, percent < 0 ? 0 : percent > 1 ? 1 : percent);
        a = &vertices[next - 1];
        b = &vertices[next];
      }
      for (int32_t i = 0; i < vertexCount; ++i) {
        const float value = b != nullptr ? (*a)[i] + ((*b)[i] - (*a)[i]) * percent : (*a)[i];
        slot->deform[i] = alpha < 1 ? slot->deform[i] + (value - slot->deform[i]) * alpha : value;
      }
      return;
    }
    case TIMELINE_EVENT: {
      if (fired == nullptr) return;
      // After a wrap, the rest of the old round fires first, then the new round from its start.
      // With events at 0.2 and 1.9, a last time of 1.8 and a time of 0.3, the event at 1.9 is
      // added before the one at 0.2.
      if (lastTime > time) {
        Apply(s, lastTime, kAfterAll, fired, alpha);
        lastTime = -1;
      } else if (lastTime >= Time(count - 1)) {
        return;
      }
      if (time < Time(0)) return;
      int32_t frame = 0;
      if (lastTime >= Time(0)) {
        // The search finds the first frame later than lastTime, so an event exactly at lastTime,
        // fired by the previous apply, does not fire twice.
        frame = Search(*this, lastTime);
        while (frame > 0 && Time(frame - 1) == Time(frame)) --frame;
      }
      // The end is inclusive, and events at the same time keep their stored order. The list
      // receives bare pointers, so the timeline must outlive its use.
      for (; frame < count && time >= Time(frame); ++frame) fired->push_back(events[frame].get());
      return;
    }
    default:
      return;
  }
}

void Animation_Apply(const Animation* animation, Skeleton* skeleton, float lastTime, float time, bool loop,
                     std::vector<Event*>* events) {
  Animation_Mix(animation, skeleton, lastTime, time, loop, events, 1);
}

void Animation_Mix(const Animation* animation, Skeleton* skeleton, float lastTime, float time, bool loop,
                   std::vector<Event*>* events, float alpha) {
  if (animation == nullptr || skeleton == nullptr) return;
  // A duration of 0 is left out because fmod by 0 gives no number. With duration 2, a step from
  // 1.9 to 2.5 becomes 1.9 to 0.5, and lastTime being the greater tells the timelines of the wrap.
  if (loop && animation->duration != 0) {
    time = std::fmod(time, animation->duration);
    // A fresh entry's last time of -1 stays before every frame: wrapped it could become -0 (or
    // land past a key) and the events at time 0 would not fire on the first apply.
    if (lastTime >= 0) lastTime = std::fmod(lastTime, animation->duration);
  }
  // The bone kinds, nearly every timeline of most animations, are applied here without the call;
  // a run of them keyed at the same times (a bone's rotate, translate and scale, as a rule)
  // finds where the time falls once.
  KeyPlace place{0, 0};
  for (const auto& timeline : animation->timelines) {
    const Timeline& t = *timeline;
    if (t.FrameCount() == 0) continue;
    if (!BoneKind(t.type)) {
      t.Apply(skeleton, lastTime, time, events, alpha);
      continue;
    }
    // The place is still that of the timeline just before: one that follows an empty timeline or
    // another kind is not marked as sharing, so it searches for itself.
    if (!t.sharesTimes) place = Locate(t, time);
    switch (t.type) {
      case TIMELINE_ROTATE:
        ApplyRotate(t, skeleton, place, alpha);
        break;
      case TIMELINE_TRANSLATE:
        ApplyTranslate(t, skeleton, place, alpha);
        break;
      default:
        ApplyScale(t, skeleton, place, alpha);
        break;
    }
  }
}

void Animation_MarkSharedTimes(Animation* animation) {
  const Timeline* previous = nullptr;
  for (const auto& timeline : animation->timelines) {
    Timeline& t = *timeline;
    t.sharesTimes = false;
    // Only the direct predecessor is compared, and its times must be equal exactly. A run of equal
    // timelines still shares one search, since each matches the one before it. The marks go stale
    // if timelines are reordered or key times change.
    if (previous != nullptr && BoneKind(t.type) && BoneKind(previous->type) && t.FrameCount() > 0 &&
        t.FrameCount() == previous->FrameCount()) {
      t.sharesTimes = true;
      for (int32_t i = 0; i < t.FrameCount() && t.sharesTimes; ++i) t.sharesTimes = t.Time(i) == previous->Time(i);
    }
    previous = &t;
  }
}
