// The sound effect scripts: every effect is played at the player's effect volume; looping
// effects that still play are not restarted; many actors of one kind share one voice of their
// marching, eating or flapping sound, held at the loudest level asked for (the controller's Step
// refreshes and stops those shared voices).
#include <algorithm>

#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/controller/ControllerSupport.h"

using controller::GlobalAt;
using controller::SetGlobalAt;

namespace {

constexpr int kSharedVoices = 5;
constexpr double kSharedGainMs = 9.0;
constexpr double kOwnVoiceGainMs = 10.0;
constexpr double kMaxGainFadeMs = 1000.0;

bool IsPlaying(CInstance* self, CInstance* other, const gm::Value& voice) {
  return gm::Call(g_builtin_audio_is_playing, self, other, {voice}).True();
}

void Gain(CInstance* self, CInstance* other, const gm::Value& voice, double gain, double ms) {
  gm::Call(g_builtin_audio_sound_gain, self, other, {voice, gain, ms});
}

}  // namespace

ScriptValue* ozl_Script_PlaySound(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                  ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_PlaySound].name);
  const double room = gm::GetReal(self, g_variable_room);
  if (gm::Eq(room, rooms::kStory) || gm::Eq(room, rooms::kEnding)) return gm::Return(result, gm::kNoone);
  gm::Value voice = gm::kNoone;
  gm::Value current = gm::Arg(argc, args, 0);
  if (gm::Ne(current.Real(), gm::kNoone) && !IsPlaying(self, other, current)) current = gm::kNoone;
  const gm::Value sound = gm::Arg(argc, args, 1);
  if (gm::Eq(sound.Real(), gm::kNoone)) return gm::Return(result, voice);
  const gm::Value priority = gm::Arg(argc, args, 2);
  const gm::Value loop = gm::Arg(argc, args, 3);
  const double volume = gm::GlobalReal(kGlobal_sfxVolume) * gm::ArgReal(argc, args, 4);

  bool found = false;
  for (int i = 0; i < kSharedVoices; ++i) {
    if (!gm::Eq(GlobalAt(kGlobal_SharedAudioAsset, i), sound.Real())) continue;
    found = true;
    const gm::Value shared = gm::At(gm::Global(kGlobal_SharedAudioID), i);
    if (gm::Ne(shared.Real(), gm::kNoone) && IsPlaying(self, other, shared)) {
      const double loudest = std::max(GlobalAt(kGlobal_SharedAudioVolReq, i), volume);
      SetGlobalAt(kGlobal_SharedAudioVolReq, i, loudest);
      Gain(self, other, shared, loudest, kSharedGainMs);
    } else {
      // The requested level stays: the next request while this voice plays raises it.
      const gm::Value started = gm::Call(g_builtin_audio_play_sound, self, other, {sound, priority, loop});
      SetGlobalAt(kGlobal_SharedAudioID, i, started);
      if (IsPlaying(self, other, started)) Gain(self, other, started, volume, 0.0);
    }
  }

  if (!found) {
    if (gm::Eq(current.Real(), gm::kNoone)) {
      voice = gm::Call(g_builtin_audio_play_sound, self, other, {sound, priority, loop});
      if (IsPlaying(self, other, voice)) Gain(self, other, voice, volume, 0.0);
    } else {
      // The caller's voice still plays: only its level follows.
      voice = current;
      if (IsPlaying(self, other, voice)) Gain(self, other, voice, volume, kOwnVoiceGainMs);
    }
  }
  return gm::Return(result, voice);
}

ScriptValue* ozl_Script_PlaySFXAudio(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_PlaySFXAudio].name);
  const gm::Value voice = gm::Call(g_builtin_audio_play_sound, self, other,
                                   {gm::Arg(argc, args, 0), gm::Arg(argc, args, 1), gm::Arg(argc, args, 2)});
  // Only a voice is paused, changed and resumed: with audio off the result is undefined, a failed
  // play gives -1 and a sound that does not exist 0, and the calls would act on the sound asset
  // such a number names.
  if (voice.IsReal() && gm::Gt(voice.Real(), 0.0)) {
    gm::Call(g_builtin_audio_pause_sound, self, other, {voice});
    Gain(self, other, voice, gm::GlobalReal(kGlobal_sfxVolume), 0.0);
    gm::Call(g_builtin_audio_resume_sound, self, other, {voice});
  }
  return gm::Return(result, voice);
}

ScriptValue* ozl_Script_StopObjectSounds(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_StopObjectSounds].name);
  for (const int slot :
       {kSlot_activeIdleSound, kSlot_activeWalkingSound, kSlot_activeEatingSound, kSlot_activeDropSound}) {
    const gm::Value voice = gm::Self(self, slot);
    if (gm::Eq(voice.Real(), gm::kNoone)) continue;
    gm::Call(g_builtin_audio_stop_sound, self, other, {voice});
    gm::SetSlot(self, slot, gm::kNoone);
  }
  return gm::Return(result, gm::Value());
}

ScriptValue* ozl_Script_SetVolume(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                  ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetVolume].name);
  const gm::Value voice = gm::Arg(argc, args, 0);
  const gm::Value gain = gm::Arg(argc, args, 1);
  const gm::Value ms = gm::Arg(argc, args, 2);
  if (gm::Eq(voice.Real(), gm::kNoone)) return result;
  if (!gm::Call(g_builtin_is_real, self, other, {gain}).True()) return result;
  if (!gm::Call(g_builtin_is_real, self, other, {ms}).True()) return result;
  if (!IsPlaying(self, other, voice)) return result;
  const double clampedGain = gm::CallReal(g_builtin_clamp, self, other, {gain, 0.0, 1.0});
  const double clampedMs = gm::CallReal(g_builtin_clamp, self, other, {ms, 0.0, kMaxGainFadeMs});
  Gain(self, other, voice, clampedGain * gm::GlobalReal(kGlobal_sfxVolume), clampedMs);
  return result;
}
