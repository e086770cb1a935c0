/*
 * Script built-ins for legacy sounds, CD playback and one command string, with the table that
 * names them. A body reads its arguments from args through the converting getters, hands them to
 * the sound or CD layer, and writes result only when it has a value to give back. The sound bodies
 * test LegacyOff before touching an argument, so while the test holds nothing is converted,
 * reported or played; the CD bodies and F_MciCommand skip that test. The table at the end wraps
 * every body in Function_Padded with the same count that stands in its row, and that count must
 * cover the highest argument the body reads.
 */
#include "Files/Function/Function_Sound.h"

#include <iterator>
#include <string>

#include "Files/Code/FunctionPadding.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Sound/CdAudio.h"
#include "Files/Sound/Sound_Main.h"

namespace {

// These shorthands expand to a use of the name args, so they work only where the argument array is
// called that. They are undefined again after the last body, which keeps such short names out of
// the table below.
#define I(n) Arg_GetInt32(args, n)
#define R(n) Arg_GetReal(args, n)
#define F(n) Arg_GetFloat(args, n)

// Bodies that produce no number never call this, so their result stays as it arrived.
void Real(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The legacy rows do nothing when the audio system is in use or with "-noaudio".
bool LegacyOff() { return g_RunOptions.audioOff || Option_IsSet(OPTION_NEW_AUDIO); }

// Takes the found flag of the sound layer. It is the last step of the bodies that use it, so a
// missing sound leads to the message and to nothing else here.
void Need(bool found) {
  if (!found) Error_Show("Sound does not exist.", false);
}

// A row with no effect on this platform: every argument after the sound is converted (a
// wrongly typed one is reported by its getter) and the sound is prepared.
void ConvertAndTouch(int argc, ScriptValue* args) {
  // Starts at 1 because argument 0 is the sound, read afterwards. A wrongly typed later argument
  // is therefore reported before a missing sound. With argc 8 the loop converts arguments 1 to 7
  // and drops the values.
  for (int i = 1; i < argc; ++i) static_cast<void>(Arg_GetReal(args, i));
  Need(Sound_Touch(I(0)));
}

// Gives the bodies one signature, which Function_Padded needs, and fixes the parameter names that
// I, R and F and the bodies rely on. The instance parameters stay unnamed because no body uses
// them.
#define SOUND_BODY(name) \
  void name(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc, ScriptValue* args)

// The second argument of Sound_Play is what separates this from F_SoundLoop: false here, true
// there.
SOUND_BODY(F_SoundPlay) {
  static_cast<void>(result);
  static_cast<void>(argc);
  // Leaves before I(0) runs, so a wrongly typed argument is not reported while the legacy rows are
  // off.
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

// Names no sound, so there is nothing to look up and no call to Need.
SOUND_BODY(F_SoundStopAll) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Sound_StopAllLegacy();
}

// Asking about a missing sound gives no message, since Need is not called. With the legacy rows
// off result is not written at all, so a script gets undefined rather than 0.
SOUND_BODY(F_SoundIsPlaying) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  // Compares with 1 exactly: any other answer from Sound_IsPlaying becomes 0.
  Real(result, Sound_IsPlaying(I(0)) == 1 ? 1 : 0);
}

// The volume goes on as a double exactly as converted; no range is applied here.
SOUND_BODY(F_SoundVolume) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Need(Sound_SetVolume(I(0), R(1)));
}

// The target volume is a real, while the third argument is converted to a 32-bit integer, so it
// cannot carry a fraction.
SOUND_BODY(F_SoundFade) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Need(Sound_Fade(I(0), R(1), I(2)));
}

// For two arguments the shared helper converts just argument 1 and then touches the sound.
SOUND_BODY(F_SoundPan) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  ConvertAndTouch(argc, args);
}

// Argument 0 is a number here, not a sound, so it is converted for its type report alone and
// nothing is touched.
SOUND_BODY(F_SoundBackgroundTempo) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  static_cast<void>(R(0));
}

// Reads a 32-bit float, unlike F_SoundVolume, which keeps the double.
SOUND_BODY(F_SoundGlobalVolume) {
  static_cast<void>(result);
  static_cast<void>(argc);
  if (LegacyOff()) return;
  Sound_SetMasterVolume(F(0));
}

// The string is fetched so that the getter can report a wrong type; its text is dropped.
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

// The effect and 3D bodies are alike and differ only in the count in their table rows, which
// decides how many values are converted.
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

// The row has four arguments: the sound and three numbers, which are converted and dropped.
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

// From here on there is no LegacyOff test, so these bodies act whichever audio system is in use.
SOUND_BODY(F_CdInit) {
  static_cast<void>(result);
  static_cast<void>(argc);
  static_cast<void>(args);
  Cd_Init();
}

// Scripts receive the flag as the real 1 or 0, as in F_CdPlaying and F_CdPaused.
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

// The one CD query that takes an argument, a track number passed on as converted, with no range
// test here.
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

// Both numbers are converted to integers and handed over in script order, unchecked here.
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

// The only body here that gives back text: the reply of Mci_Command is stored as a string in
// result.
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

// The count appears twice in a row, as the template argument and as argc, and the two must agree.
// F_SoundFade, for instance, reads arguments 0 to 2 and so needs 3 in both places. Row order is
// the registrar's order, so a new row must not simply go anywhere.
const SoundBuiltinRow kSoundBuiltins[] = {
    {"sound_play", Function_Padded<F_SoundPlay, 1>, 1},
    {"sound_loop", Function_Padded<F_SoundLoop, 1>, 1},
    {"sound_stop", Function_Padded<F_SoundStop, 1>, 1},
    {"sound_stop_all", Function_Padded<F_SoundStopAll, 0>, 0},
    {"sound_isplaying", Function_Padded<F_SoundIsPlaying, 1>, 1},
    {"sound_volume", Function_Padded<F_SoundVolume, 2>, 2},
    {"sound_fade", Function_Padded<F_SoundFade, 3>, 3},
    {"sound_pan", Function_Padded<F_SoundPan, 2>, 2},
    {"sound_background_tempo", Function_Padded<F_SoundBackgroundTempo, 1>, 1},
    {"sound_global_volume", Function_Padded<F_SoundGlobalVolume, 1>, 1},
    {"sound_set_search_directory", Function_Padded<F_SoundSetSearchDirectory, 1>, 1},
    {"sound_effect_set", Function_Padded<F_SoundEffectSet, 2>, 2},
    {"sound_effect_chorus", Function_Padded<F_SoundEffectChorus, 8>, 8},
    {"sound_effect_compressor", Function_Padded<F_SoundEffectCompressor, 7>, 7},
    {"sound_effect_echo", Function_Padded<F_SoundEffectEcho, 6>, 6},
    {"sound_effect_flanger", Function_Padded<F_SoundEffectFlanger, 8>, 8},
    {"sound_effect_gargle", Function_Padded<F_SoundEffectGargle, 3>, 3},
    {"sound_effect_equalizer", Function_Padded<F_SoundEffectEqualizer, 4>, 4},
    {"sound_effect_reverb", Function_Padded<F_SoundEffectReverb, 5>, 5},
    {"sound_3d_set_sound_position", Function_Padded<F_Sound3dSetSoundPosition, 4>, 4},
    {"sound_3d_set_sound_velocity", Function_Padded<F_Sound3dSetSoundVelocity, 4>, 4},
    {"sound_3d_set_sound_distance", Function_Padded<F_Sound3dSetSoundDistance, 3>, 3},
    {"sound_3d_set_sound_cone", Function_Padded<F_Sound3dSetSoundCone, 7>, 7},
    {"cd_init", Function_Padded<F_CdInit, 0>, 0},
    {"cd_present", Function_Padded<F_CdPresent, 0>, 0},
    {"cd_number", Function_Padded<F_CdNumber, 0>, 0},
    {"cd_playing", Function_Padded<F_CdPlaying, 0>, 0},
    {"cd_paused", Function_Padded<F_CdPaused, 0>, 0},
    {"cd_track", Function_Padded<F_CdTrack, 0>, 0},
    {"cd_length", Function_Padded<F_CdLength, 0>, 0},
    {"cd_track_length", Function_Padded<F_CdTrackLength, 1>, 1},
    {"cd_position", Function_Padded<F_CdPosition, 0>, 0},
    {"cd_track_position", Function_Padded<F_CdTrackPosition, 0>, 0},
    {"cd_play", Function_Padded<F_CdPlay, 2>, 2},
    {"cd_stop", Function_Padded<F_CdStop, 0>, 0},
    {"cd_pause", Function_Padded<F_CdPause, 0>, 0},
    {"cd_resume", Function_Padded<F_CdResume, 0>, 0},
    {"cd_set_position", Function_Padded<F_CdSetPosition, 1>, 1},
    {"cd_set_track_position", Function_Padded<F_CdSetTrackPosition, 1>, 1},
    {"cd_open_door", Function_Padded<F_CdOpenDoor, 0>, 0},
    {"cd_close_door", Function_Padded<F_CdCloseDoor, 0>, 0},
    {"MCI_command", Function_Padded<F_MciCommand, 1>, 1},
};
// The header declares the array without a bound, so other files cannot take its size and need this
// count.
const size_t kSoundBuiltinCount = std::size(kSoundBuiltins);
// 23 sound rows, 18 CD rows and MCI_command make 42; adding or losing a row stops the build here.
static_assert(std::size(kSoundBuiltins) == 42);
