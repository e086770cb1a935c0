/*
 * Most calls here follow one path: the target is found first, its arguments are read by position,
 * and a single method of the target does the work. The target is either the calling instance's own
 * skeleton, taken through Own, or a skeleton sprite looked up by index through SkeletonSprite or
 * List. A missing target is not an exception but a plain result, mostly -1, while the text getters
 * answer with an empty string and the duration with 0. Nothing is kept between calls, so all
 * lasting state lives in the skeleton instance, the sprite or the script's list.
 */
#include "Files/Function/Function_Graphics_Skeleton.h"

#include <string>

#include "Files/Animation/SkeletonAnimation.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Runner/Error.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DataStructuresHandles.h"

namespace {

// The old content of result is overwritten without being released, so result must own nothing when
// this runs. Calling it twice on the same result is fine, since a real owns nothing.
void SetReal(ScriptValue& result, double value) {
  result.real = value;
  result.kind = VALUE_REAL;
}

void SetText(ScriptValue& result, const std::string& text) { ScriptValue_SetString(&result, text.c_str()); }

// A string argument that is not a string reads as not given.
const char* Name(const ScriptValue* args, int position) {
  // The null goes on to the skeleton method as it is, so the method called decides what a missing
  // name means.
  return args[position].Kind() == VALUE_STRING ? Arg_GetString(args, position) : nullptr;
}

// Null covers both a call without an instance and an instance without a skeleton; callers treat
// the two alike. The pointer is borrowed from the instance.
CSkeletonInstance* Own(CInstance* self) { return self != nullptr ? self->GetSkeleton() : nullptr; }

// Null covers three cases: no such sprite, a sprite of another kind, and a skeleton sprite whose
// data is absent. The draw built-ins then skip the drawing without reporting an error, unlike
// List.
const CSkeletonSprite* SkeletonSprite(const ScriptValue* args, int position) {
  const CSprite* const sprite = Sprite_Data(Arg_GetInt32(args, position));
  return sprite != nullptr && sprite->kind == SPRITE_SKELETON ? sprite->skeleton.get() : nullptr;
}

// -1 without a skeleton instance, else 1 after the operation.
template <typename Body>
void WithOwn(ScriptValue& result, CInstance* self, Body body) {
  CSkeletonInstance* const skeleton = Own(self);
  if (skeleton == nullptr) return SetReal(result, -1);
  // The arguments are read inside the body, so they are not touched at all when there is no
  // skeleton.
  body(skeleton);
  // The 1 says that the operation was called, not that it had an effect: the body's outcome is not
  // looked at.
  SetReal(result, 1);
}

void List(ScriptValue& result, const ScriptValue* args, const char* refusal,
          void (CSkeletonSprite::*append)(int32_t) const) {
  // Set first so that each early return below leaves -1. Nothing changes it afterwards, so it
  // stays -1 on success too, and the script finds the outcome in its list.
  SetReal(result, -1);
  const CSprite* const sprite = Sprite_Data(Arg_GetInt32(args, 0));
  // The sprite is checked before the list, so a call with both wrong reports only the sprite.
  if (sprite == nullptr || sprite->kind != SPRITE_SKELETON) return Error_Report(refusal, false);
  const int32_t list = Arg_GetInt32(args, 1);
  if (!DS_Exists(list, DS_TYPE_LIST)) return Error_Report("Data structure with index does not exist.", false);
  // A skeleton sprite without data passes the kind test above, so it needs its own check; the list
  // is then left as it was, with no error.
  if (sprite->skeleton) (sprite->skeleton.get()->*append)(list);
}

}  // namespace

void F_SkeletonAnimationSet(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  CSkeletonInstance* const skeleton = Own(self);
  // A missing skeleton gives 0 here, not the -1 of the WithOwn built-ins, so this one does not go
  // through that helper.
  SetReal(result, skeleton != nullptr ? 1 : 0);
  if (skeleton == nullptr) return;
  skeleton->SelectAnimation(Name(args, 0));
  // The frame position belonged to the animation played before, so it starts again at 0. Own has
  // already ruled out a null self by this point.
  self->m_imageIndex = 0;
}

void F_SkeletonAnimationGet(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  CSkeletonInstance* const skeleton = Own(self);
  SetText(result, skeleton != nullptr ? skeleton->GetAnimationName(0) : "");
}

void F_SkeletonAnimationGetExt(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  CSkeletonInstance* const skeleton = Own(self);
  // The argument counts only when exactly one was given; otherwise number 0 is used, which makes
  // the call equal to F_SkeletonAnimationGet.
  SetText(result, skeleton != nullptr ? skeleton->GetAnimationName(argc == 1 ? Arg_GetInt32(args, 0) : 0) : "");
}

void F_SkeletonAnimationGetDuration(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  CSkeletonInstance* const skeleton = Own(self);
  // Without a skeleton the duration is 0, not -1.
  SetReal(result, skeleton != nullptr ? skeleton->GetAnimationDuration(Name(args, 0)) : 0);
}

void F_SkeletonAnimationClear(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  WithOwn(result, self, [&](CSkeletonInstance* s) { s->ClearTrack(Arg_GetInt32(args, 0)); });
}

void F_SkeletonAnimationMix(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  WithOwn(result, self, [&](CSkeletonInstance* s) { s->SetMix(Name(args, 0), Name(args, 1), Arg_GetFloat(args, 2)); });
}

void F_SkeletonAnimationSetExt(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  WithOwn(result, self, [&](CSkeletonInstance* s) { s->SetAnimation(Name(args, 0), Arg_GetInt32(args, 1)); });
}

void F_SkeletonAttachmentSet(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  WithOwn(result, self, [&](CSkeletonInstance* s) {
    const char* name = nullptr;
    // The attachment can be named by a string or by a sprite index: given the number 5, the name
    // of sprite 5 is used.
    if (args[1].Kind() == VALUE_STRING) {
      name = Name(args, 1);
    } else {
      const CSprite* const sprite = Sprite_Data(Arg_GetInt32(args, 1));
      // An index without a sprite leaves the name null, and SetAttachment is still called with it,
      // so the result is 1 in that case as well.
      name = sprite != nullptr ? sprite->name : nullptr;
    }
    s->SetAttachment(Name(args, 0), name);
  });
}

void F_SkeletonAttachmentGet(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  CSkeletonInstance* const skeleton = Own(self);
  SetText(result, skeleton != nullptr ? skeleton->GetAttachmentName(Name(args, 0)) : "");
}

void F_SkeletonAttachmentCreate(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  CSkeletonInstance* const skeleton = Own(self);
  const CSprite* const sprite = Sprite_Data(Arg_GetInt32(args, 1));
  const int32_t frame = Arg_GetInt32(args, 2);
  // One -1 stands for all three refusals, and nothing is created then. The frame is compared only
  // with its lower end here.
  if (skeleton == nullptr || sprite == nullptr || frame < 0) return SetReal(result, -1);
  skeleton->CreateAttachmentFromSprite(Name(args, 0), *sprite, frame, Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                                       Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
  SetReal(result, 1);
}

void F_SkeletonCollisionDrawSet(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  // This only stores a switch on the skeleton instance; nothing is drawn by the call itself.
  WithOwn(result, self, [&](CSkeletonInstance* s) { s->drawCollision = Arg_GetBool(args, 0); });
}

// One body for four built-ins that differ only in the method called. There are three outcomes: -1
// without a skeleton, else 1 or 0 as the method reports success or failure.
#define BONE_MAP_BUILTIN(function, method)                                                  \
  void function(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) { \
    CSkeletonInstance* const skeleton = Own(self);                                          \
    if (skeleton == nullptr) return SetReal(result, -1);                                    \
    SetReal(result, skeleton->method(Name(args, 0), Arg_GetInt32(args, 1)) ? 1 : 0);        \
  }
BONE_MAP_BUILTIN(F_SkeletonBoneDataGet, GetBoneData)
BONE_MAP_BUILTIN(F_SkeletonBoneDataSet, SetBoneData)
BONE_MAP_BUILTIN(F_SkeletonBoneStateGet, GetBoneState)
BONE_MAP_BUILTIN(F_SkeletonBoneStateSet, SetBoneState)
#undef BONE_MAP_BUILTIN

void F_SkeletonSkinSet(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  WithOwn(result, self, [&](CSkeletonInstance* s) { s->SetSkin(Name(args, 0)); });
}

void F_SkeletonSkinGet(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  CSkeletonInstance* const skeleton = Own(self);
  SetText(result, skeleton != nullptr ? skeleton->GetSkinName() : "");
}

void F_DrawSkeleton(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue* args) {
  // The result is -1 whether or not anything is drawn, so a script cannot read success from it.
  SetReal(result, -1);
  if (const CSkeletonSprite* const sprite = SkeletonSprite(args, 0)) {
    // The calling instance is handed on as well, which the other two draw built-ins do not do.
    sprite->DrawWithState(Name(args, 1), Name(args, 2), Arg_GetInt32(args, 3), Arg_GetFloat(args, 4),
                          Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                          Arg_GetUInt32(args, 9), Arg_GetFloat(args, 10), self);
  }
}

void F_DrawSkeletonTime(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, -1);
  if (const CSkeletonSprite* const sprite = SkeletonSprite(args, 0)) {
    // The positions match F_DrawSkeleton, but argument 3 is read as a float here, so a fraction in
    // it is kept.
    sprite->DrawAtTime(Name(args, 1), Name(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                       Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7), Arg_GetFloat(args, 8),
                       Arg_GetUInt32(args, 9), Arg_GetFloat(args, 10));
  }
}

void F_DrawSkeletonCollision(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, -1);
  if (const CSkeletonSprite* const sprite = SkeletonSprite(args, 0)) {
    // There is one name fewer than in the other draw calls, so the numbers start at position 2,
    // and no colour or alpha is read.
    sprite->DrawCollision(Name(args, 1), Arg_GetInt32(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4),
                          Arg_GetFloat(args, 5), Arg_GetFloat(args, 6), Arg_GetFloat(args, 7));
  }
}

void F_SkeletonAnimationList(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // The refusal text is passed in because List is shared and the message has to carry the name of
  // the built-in.
  List(result, args, "skeleton_animation_list: Sprite is not a Skeleton", &CSkeletonSprite::ListAnimations);
}

void F_SkeletonSkinList(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  List(result, args, "skeleton_skin_list: Sprite is not a Skeleton", &CSkeletonSprite::ListSkins);
}

void F_SkeletonSlotData(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  List(result, args, "skeleton_slot_map: Sprite is not a Skeleton", &CSkeletonSprite::ListSlots);
}
