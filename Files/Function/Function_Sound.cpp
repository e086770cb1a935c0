#include "Files/Function/Function_Sound.h"

#include <iterator>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Sound/CdAudio.h"
#include "Files/Sound/Sound_Main.h"

namespace {

#define I(n) Arg_GetInt32(args, n)
#define R(n) Arg_GetReal(args, n)
#define F(n) Arg_GetFloat(args, n)

void Real(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The legacy rows do nothing when the audio system is in use or with "-noaudio".
bool LegacyOff() { return g_RunOptions.audioOff || Option_IsSet(OPTION_NEW_AUDIO); }

void Need(bool found) {
  if (!found) Error_Show("Sound does not exist.", false);
}

// A row with no effect on this platform: every argument after the sound is converted (a
// wrongly typed one is reported by its getter) and the sound is prepared.
void ConvertAndTouch(int argc, ScriptValue* args) {
  for (int i = 1; i < argc; ++i) static_cast<void>(Arg_GetReal(args, i));
  Need(Sound_Touch(I(0)));
}

#define SOUND_BODY(name) \
  void name(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, ScriptValue* args)

SOUND_BODY(F_SoundPlay) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Need(Sound_Play(I(0), false));
}

SOUND_BODY(F_SoundLoop) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Need(Sound_Play(I(0), true));
}

SOUND_BODY(F_SoundStop) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Need(Sound_Stop(I(0)));
}

SOUND_BODY(F_SoundStopAll) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Sound_StopAllLegacy();
}

SOUND_BODY(F_SoundIsPlaying) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Real(result, Sound_IsPlaying(I(0)) == 1 ? 1 : 0);
}

SOUND_BODY(F_SoundVolume) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Need(Sound_SetVolume(I(0), R(1)));
}

SOUND_BODY(F_SoundFade) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Need(Sound_Fade(I(0), R(1), I(2)));
}

SOUND_BODY(F_SoundPan) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundBackgroundTempo) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  static_cast<void>(R(0));
}

SOUND_BODY(F_SoundGlobalVolume) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Sound_SetMasterVolume(F(0));
}

SOUND_BODY(F_SoundSetSearchDirectory) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  static_cast<void>(Arg_GetString(args, 0));
}

SOUND_BODY(F_SoundEffectSet) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundEffectChorus) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundEffectCompressor) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundEffectEcho) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundEffectFlanger) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundEffectGargle) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundEffectEqualizer) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_SoundEffectReverb) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_Sound3dSetSoundPosition) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_Sound3dSetSoundVelocity) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_Sound3dSetSoundDistance) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_Sound3dSetSoundCone) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

SOUND_BODY(F_CdInit) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_Init();
}

SOUND_BODY(F_CdPresent) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_Present() ? 1 : 0);
}

SOUND_BODY(F_CdNumber) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_Number());
}

SOUND_BODY(F_CdPlaying) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_Playing() ? 1 : 0);
}

SOUND_BODY(F_CdPaused) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_Paused() ? 1 : 0);
}

SOUND_BODY(F_CdTrack) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_Track());
}

SOUND_BODY(F_CdLength) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_Length());
}

SOUND_BODY(F_CdTrackLength) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_TrackLength(I(0)));
}

SOUND_BODY(F_CdPosition) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_Position());
}

SOUND_BODY(F_CdTrackPosition) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Real(result, Cd_TrackPosition());
}

SOUND_BODY(F_CdPlay) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_Play(I(0), I(1));
}

SOUND_BODY(F_CdStop) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_Stop();
}

SOUND_BODY(F_CdPause) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_Pause();
}

SOUND_BODY(F_CdResume) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_Resume();
}

SOUND_BODY(F_CdSetPosition) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_SetPosition(I(0));
}

SOUND_BODY(F_CdSetTrackPosition) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_SetTrackPosition(I(0));
}

SOUND_BODY(F_CdOpenDoor) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_OpenDoor();
}

SOUND_BODY(F_CdCloseDoor) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_CloseDoor();
}

SOUND_BODY(F_MciCommand) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  ScriptValue_SetString(&result, Mci_Command(Arg_GetString(args, 0)).c_str());
}

#undef I
#undef R
#undef F

}  // namespace

const SoundBuiltinRow kSoundBuiltins[] = {
    {"sound_play", F_SoundPlay, 1},
    {"sound_loop", F_SoundLoop, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundPan, 2},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", F_SoundEffectSet, 2},
    {"sound_effect_chorus", F_SoundEffectChorus, 8},
    {"sound_effect_compressor", F_SoundEffectCompressor, 7},
    {"sound_effect_echo", F_SoundEffectEcho, 6},
    {"sound_effect_flanger", F_SoundEffectFlanger, 8},
    {"sound_effect_gargle", F_SoundEffectGargle, 3},
    {"sound_effect_equalizer", F_SoundEffectEqualizer, 4},
    {"sound_effect_reverb", F_SoundEffectReverb, 5},
    {"sound_3d_set_sound_position", F_Sound3dSetSoundPosition, 4},
    {"sound_3d_set_sound_velocity", F_Sound3dSetSoundVelocity, 4},
    {"sound_3d_set_sound_distance", F_Sound3dSetSoundDistance, 3},
    {"sound_3d_set_sound_cone", F_Sound3dSetSoundCone, 7},
    {"cd_init", F_CdInit, 0},
    {"cd_present", F_CdPresent, 0},
    {"cd_number", F_CdNumber, 0},
    {"cd_playing", F_CdPlaying, 0},
    {"cd_paused", F_CdPaused, 0},
    {"cd_track", F_CdTrack, 0},
    {"cd_length", F_CdLength, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdPosition, 0},
    {"cd_track_position", F_CdTrackPosition, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdStop, 0},
    {"cd_pause", F_CdPause, 0},
    {"cd_resume", F_CdResume, 0},
    {"cd_set_position", F_CdSetPosition, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1},
    {"cd_open_door", F_CdOpenDoor, 0},
    {"cd_close_door", F_CdCloseDoor, 0},
    {"MCI_command", F_MciCommand, 1},
};
const size_t kSoundBuiltinCount = std::size(kSoundBuiltins);
static_assert(std::size(kSoundBuiltins) == 42);
