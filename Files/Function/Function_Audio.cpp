/*
 * Carries audio calls from scripts to the audio system: a body reads its arguments by position
 * from args, passes them on, and writes an answer, if there is one, into result. Three pieces of
 * state lie outside the audio system: the audioOff option tested on entry, the new-audio option
 * that audio_system reports, and the debugOverlayFlags word that the two debug commands overwrite.
 * The bodies sit in an unnamed namespace, so other code reaches them only through kAudioBuiltins,
 * whose rows pair a script name with a wrapped body and an argument count.
 */
#include "Files/Function/Function_Audio.h"

#include <cstdint>
#include <iterator>

#include "Files/Code/Console.h"
#include "Files/Code/FunctionPadding.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Run/RunState.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_SyncGroup.h"

namespace {

// The debug overlay's listings (its flag word): the source pool, and the sync group shown.
constexpr uint32_t kOverlaySourceListing = 0x10;
// Each listing has a bit of its own, but F_AudioDebug and F_AudioSyncGroupDebug assign the whole
// flag word, so switching one listing on switches the other off.
constexpr uint32_t kOverlaySyncGroupListing = 0x20;

// The argument getters, by position.
#define I(n) Arg_GetInt32(args, n)
// All three macros name args directly, so they work only inside a function that has a parameter of
// that name. They are undefined again below the bodies, so that single letters do not leak into
// later code.
#define R(n) Arg_GetReal(args, n)
// Used for sound gain and pitch, track position and group gain, while the emitter and listener
// setters take their numbers through R. Swapping one for the other changes which conversion the
// value goes through.
#define F(n) Arg_GetFloat(args, n)

// Numbers and the 1 or 0 of a yes-or-no answer both leave through here as a double, which holds
// any 32-bit integer exactly.
void Real(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
// Listener masks are answered as unsigned 32-bit values.
void Mask(ScriptValue& result, int32_t mask) { ScriptValue_SetReal(&result, static_cast<uint32_t>(mask)); }
// A command that marks its result as a real without giving it a meaning.
void MarkReal(ScriptValue& result) { ScriptValue_SetReal(&result, 0.0); }
// The line is written on each call, so a script that calls an old music command every step fills
// the log with it. For the stop command it reads "audio_stop_music :: deprecated function".
void Deprecated(const char* name) { g_RunnerLog->Output("%s :: deprecated function\n", name); }

// field picks position or velocity as a pointer to a float[3] member and axis picks the element,
// so six getters share this one lookup. axis must be 0, 1 or 2, since nothing here checks it.
double EmitterValue(int32_t index, float (CAudioEmitter::*field)[3], int axis) {
  // Audio_InUse is asked first, so the emitter lookup is not made at all while the audio system is
  // not in use.
  const CAudioEmitter* const emitter = Audio_InUse() ? Audio_Emitter(index) : nullptr;
  // The brackets around emitter->*field are needed, because [axis] binds more tightly than ->* and
  // would otherwise be applied to the member pointer itself.
  return emitter ? (emitter->*field)[axis] : 0.0;
}

// The option is read afresh on each call and not stored at start-up. A body that returns on it has
// read no argument and made no call into the audio system.
bool AudioOff() { return g_RunOptions.audioOff; }

// self, other and argc are left unnamed, so a body here cannot use them and cannot tell from argc
// that an argument was left out. The count given to Function_Padded in the table has to cover the
// positions a body reads.
#define AUDIO_BODY(name) \
  void name(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args)

// Works on listener 0 only. A script call with (10, 20, 0) does the same as
// audio_listener_set_position with (0, 10, 20, 0), where the listener index comes first and shifts
// the coordinates by one place.
AUDIO_BODY(F_AudioListenerPosition) {
  if (AudioOff()) return;
  Audio_SetListenerPosition(0, R(0), R(1), R(2));
}

AUDIO_BODY(F_AudioListenerVelocity) {
  if (AudioOff()) return;
  Audio_SetListenerVelocity(0, R(0), R(1), R(2));
}

// Six reals go through in the order given, for listener 0. F_AudioListenerSetOrientation takes the
// same six at positions 1 to 6, after its listener index.
AUDIO_BODY(F_AudioListenerOrientation) {
  if (AudioOff()) return;
  Audio_SetListenerOrientation(0, R(0), R(1), R(2), R(3), R(4), R(5));
}

// Position 0 is the emitter index, read as an integer, and three reals follow. The velocity setter
// below has the same layout, which is why both are registered with 4 arguments.
AUDIO_BODY(F_AudioEmitterPosition) {
  if (AudioOff()) return;
  Audio_SetEmitterPosition(I(0), R(1), R(2), R(3));
}

AUDIO_BODY(F_AudioEmitterVelocity) {
  if (AudioOff()) return;
  Audio_SetEmitterVelocity(I(0), R(1), R(2), R(3));
}

// Has three outcomes: 1 with the new-audio option set, 0 without it, and an untouched result when
// audio is switched off. A script that takes the answer for a plain yes or no has to allow for the
// third.
AUDIO_BODY(F_AudioSystem) {
  if (AudioOff()) return;
  Real(result, Option_IsSet(OPTION_NEW_AUDIO) ? 1 : 0);
}

AUDIO_BODY(F_AudioEmitterCreate) {
  if (AudioOff()) return;
  Real(result, Audio_CreateEmitter());
}

// Gives no answer, so a script cannot learn from this call whether the index named an emitter;
// audio_emitter_exists is there to ask.
AUDIO_BODY(F_AudioEmitterFree) {
  if (AudioOff()) return;
  Audio_FreeEmitter(I(0));
}

// The real sits between two integers here. In F_AudioPlaySoundOn three integers come first and the
// real last, so the two argument lists are not interchangeable.
AUDIO_BODY(F_AudioPlaySound) {
  if (AudioOff()) return;
  Real(result, Audio_PlaySimpleSound(I(0), R(1), I(2)));
}

AUDIO_BODY(F_AudioPlaySoundOn) {
  if (AudioOff()) return;
  Real(result, Audio_PlaySound(I(0), I(1), I(2), R(3)));
}

// Position 7 is an integer in the midst of reals. An argument inserted before it means renumbering
// each getter that follows, or a value is read with the wrong conversion.
AUDIO_BODY(F_AudioPlaySoundAt) {
  if (AudioOff()) return;
  Real(result, Audio_PlaySoundAt(I(0), R(1), R(2), R(3), R(4), R(5), R(6), I(7), R(8)));
}

AUDIO_BODY(F_AudioFalloffSetModel) {
  if (AudioOff()) return;
  Audio_SetFalloffModel(I(0));
}

// The number is passed on without a test; what it names, and what happens for an unknown one, is
// settled inside the audio system. Pause and resume below work the same way.
AUDIO_BODY(F_AudioStopSound) {
  if (AudioOff()) return;
  Audio_StopSound(I(0));
}

AUDIO_BODY(F_AudioPauseSound) {
  if (AudioOff()) return;
  Audio_PauseSound(I(0));
}

AUDIO_BODY(F_AudioResumeSound) {
  if (AudioOff()) return;
  Audio_ResumeSound(I(0));
}

AUDIO_BODY(F_AudioPauseAll) {
  if (AudioOff()) return;
  Audio_PauseAll();
}

AUDIO_BODY(F_AudioResumeAll) {
  if (AudioOff()) return;
  Audio_ResumeAll();
}

// The bool is written as 1 or 0. With audio off the result stays undefined and does not become 0,
// so that case can be told from a sound that is simply not playing.
AUDIO_BODY(F_AudioIsPlaying) {
  if (AudioOff()) return;
  Real(result, Audio_IsPlaying(I(0)) ? 1 : 0);
}

AUDIO_BODY(F_AudioIsPaused) {
  if (AudioOff()) return;
  Real(result, Audio_IsPaused(I(0)) ? 1 : 0);
}

AUDIO_BODY(F_AudioExists) {
  if (AudioOff()) return;
  Real(result, Audio_Exists(I(0)) ? 1 : 0);
}

// Sets the gain of listener 0. audio_set_master_gain takes the listener index as its first
// argument, so (0.5) here equals (0, 0.5) there.
AUDIO_BODY(F_AudioMasterGain) {
  if (AudioOff()) return;
  Audio_SetMasterGain(0, R(0));
}

AUDIO_BODY(F_AudioEmitterExists) {
  if (AudioOff()) return;
  Real(result, Audio_EmitterExists(I(0)) ? 1 : 0);
}

AUDIO_BODY(F_AudioGetType) {
  if (AudioOff()) return;
  Real(result, Audio_GetType(I(0)));
}

AUDIO_BODY(F_AudioEmitterGain) {
  if (AudioOff()) return;
  Audio_SetEmitterGain(I(0), R(1));
}

AUDIO_BODY(F_AudioEmitterPitch) {
  if (AudioOff()) return;
  Audio_SetEmitterPitch(I(0), R(1));
}

AUDIO_BODY(F_AudioEmitterFalloff) {
  if (AudioOff()) return;
  Audio_SetEmitterFalloff(I(0), R(1), R(2), R(3));
}

AUDIO_BODY(F_AudioChannelNum) {
  if (AudioOff()) return;
  Audio_SetChannelCount(I(0));
}

// Logs and does nothing else: neither of the two registered arguments is read, and result is left
// alone. The row stays in the table so that a script naming the command still finds a function.
AUDIO_BODY(F_AudioPlayMusic) {
  if (AudioOff()) return;
  Deprecated("audio_play_music");
}

AUDIO_BODY(F_AudioStopMusic) {
  if (AudioOff()) return;
  Deprecated("audio_stop_music");
}

AUDIO_BODY(F_AudioPauseMusic) {
  if (AudioOff()) return;
  Deprecated("audio_pause_music");
}

AUDIO_BODY(F_AudioResumeMusic) {
  if (AudioOff()) return;
  Deprecated("audio_resume_music");
}

// Unlike the other music commands this one sets an answer after logging, so a script that loops
// until the music has ended gets 0 and goes on.
AUDIO_BODY(F_AudioMusicIsPlaying) {
  if (AudioOff()) return;
  Deprecated("audio_music_is_playing");
  Real(result, 0);
}

AUDIO_BODY(F_AudioMusicGain) {
  if (AudioOff()) return;
  Deprecated("audio_music_gain");
}

// Position 2 is an integer handed on beside the gain. F_AudioGroupSetGain has the same three-part
// layout, while F_AudioEmitterGain takes only an index and a real.
AUDIO_BODY(F_AudioSoundGain) {
  if (AudioOff()) return;
  Audio_SetSoundGain(I(0), F(1), I(2));
}

AUDIO_BODY(F_AudioSoundPitch) {
  if (AudioOff()) return;
  Audio_SetSoundPitch(I(0), F(1));
}

// The flag is fixed at false, so a script cannot reach the other mode of Audio_StopAll through
// this command.
AUDIO_BODY(F_AudioStopAll) {
  if (AudioOff()) return;
  Audio_StopAll(false);
}

AUDIO_BODY(F_AudioSoundLength) {
  if (AudioOff()) return;
  Real(result, Audio_GetSoundLength(I(0)));
}

AUDIO_BODY(F_AudioEmitterGetGain) {
  if (AudioOff()) return;
  Real(result, Audio_GetEmitterGain(I(0)));
}

AUDIO_BODY(F_AudioEmitterGetPitch) {
  if (AudioOff()) return;
  Real(result, Audio_GetEmitterPitch(I(0)));
}

// A 0 may mean an emitter at x = 0 or no emitter at all, because EmitterValue answers 0 for both;
// audio_emitter_exists tells them apart. The y and z getters differ only in the axis, 1 and 2.
AUDIO_BODY(F_AudioEmitterGetX) {
  if (AudioOff()) return;
  Real(result, EmitterValue(I(0), &CAudioEmitter::position, 0));
}

AUDIO_BODY(F_AudioEmitterGetY) {
  if (AudioOff()) return;
  Real(result, EmitterValue(I(0), &CAudioEmitter::position, 1));
}

AUDIO_BODY(F_AudioEmitterGetZ) {
  if (AudioOff()) return;
  Real(result, EmitterValue(I(0), &CAudioEmitter::position, 2));
}

AUDIO_BODY(F_AudioEmitterGetVx) {
  if (AudioOff()) return;
  Real(result, EmitterValue(I(0), &CAudioEmitter::velocity, 0));
}

AUDIO_BODY(F_AudioEmitterGetVy) {
  if (AudioOff()) return;
  Real(result, EmitterValue(I(0), &CAudioEmitter::velocity, 1));
}

AUDIO_BODY(F_AudioEmitterGetVz) {
  if (AudioOff()) return;
  Real(result, EmitterValue(I(0), &CAudioEmitter::velocity, 2));
}

// The listener index comes first, so the coordinates start at position 1 and not at 0 as in
// F_AudioListenerPosition.
AUDIO_BODY(F_AudioListenerSetPosition) {
  if (AudioOff()) return;
  Audio_SetListenerPosition(I(0), R(1), R(2), R(3));
}

AUDIO_BODY(F_AudioListenerSetVelocity) {
  if (AudioOff()) return;
  Audio_SetListenerVelocity(I(0), R(1), R(2), R(3));
}

AUDIO_BODY(F_AudioListenerSetOrientation) {
  if (AudioOff()) return;
  Audio_SetListenerOrientation(I(0), R(1), R(2), R(3), R(4), R(5), R(6));
}

AUDIO_BODY(F_AudioListenerGetData) {
  if (AudioOff()) return;
  Real(result, Audio_GetListenerData(I(0)));
}

AUDIO_BODY(F_AudioSetMasterGain) {
  if (AudioOff()) return;
  Audio_SetMasterGain(I(0), R(1));
}

AUDIO_BODY(F_AudioGetMasterGain) {
  if (AudioOff()) return;
  Real(result, Audio_GetMasterGain(I(0)));
}

AUDIO_BODY(F_AudioSoundGetGain) {
  if (AudioOff()) return;
  Real(result, Audio_GetSoundGain(I(0)));
}

AUDIO_BODY(F_AudioSoundGetPitch) {
  if (AudioOff()) return;
  Real(result, Audio_GetSoundPitch(I(0)));
}

AUDIO_BODY(F_AudioGetName) {
  if (AudioOff()) return;
  ScriptValue_SetString(&result, Audio_GetName(I(0)));
}

AUDIO_BODY(F_AudioSoundSetTrackPosition) {
  if (AudioOff()) return;
  Audio_SetTrackPos(I(0), F(1));
}

AUDIO_BODY(F_AudioSoundGetTrackPosition) {
  if (AudioOff()) return;
  Real(result, Audio_GetTrackPos(I(0)));
}

// The answer is what AudioGroup_StartLoad returned, which is about starting the load. Whether the
// group is ready is a separate question for audio_group_is_loaded, and audio_group_load_progress
// gives a figure on the way.
AUDIO_BODY(F_AudioGroupLoad) {
  if (AudioOff()) return;
  Real(result, AudioGroup_StartLoad(I(0)) ? 1 : 0);
}

AUDIO_BODY(F_AudioGroupUnload) {
  if (AudioOff()) return;
  Real(result, AudioGroup_Unload(I(0)) ? 1 : 0);
}

AUDIO_BODY(F_AudioGroupIsLoaded) {
  if (AudioOff()) return;
  Real(result, AudioGroup_IsLoaded(I(0)) ? 1 : 0);
}

AUDIO_BODY(F_AudioGroupLoadProgress) {
  if (AudioOff()) return;
  Real(result, AudioGroup_GetProgress(I(0)));
}

AUDIO_BODY(F_AudioGroupName) {
  if (AudioOff()) return;
  ScriptValue_SetString(&result, AudioGroup_GetName(I(0)));
}

AUDIO_BODY(F_AudioGroupStopAll) {
  if (AudioOff()) return;
  Audio_StopGroup(I(0));
}

AUDIO_BODY(F_AudioGroupSetGain) {
  if (AudioOff()) return;
  Audio_SetGroupGain(I(0), F(1), I(2));
}

AUDIO_BODY(F_AudioCreateBufferSound) {
  if (AudioOff()) return;
  Real(result, Audio_CreateBufferSound(I(0), I(1), I(2), I(3), I(4), I(5)));
}

AUDIO_BODY(F_AudioFreeBufferSound) {
  if (AudioOff()) return;
  Real(result, Audio_FreeBufferSound(I(0)));
}

AUDIO_BODY(F_AudioCreatePlayQueue) {
  if (AudioOff()) return;
  Real(result, Audio_CreatePlayQueue(I(0), I(1), I(2)));
}

AUDIO_BODY(F_AudioFreePlayQueue) {
  if (AudioOff()) return;
  Real(result, Audio_FreePlayQueue(I(0)));
}

AUDIO_BODY(F_AudioQueueSound) {
  if (AudioOff()) return;
  Real(result, Audio_QueueSound(I(0), I(1), I(2), I(3)));
}

AUDIO_BODY(F_AudioStartRecording) {
  if (AudioOff()) return;
  Real(result, Audio_StartRecording(I(0)));
}

// Without the audio-off test the call is made in every case and result is always written, so
// Audio_StopRecording has to be callable while audio is switched off.
AUDIO_BODY(F_AudioStopRecording) { Real(result, Audio_StopRecording(I(0))); }

AUDIO_BODY(F_AudioGetRecorderCount) {
  if (AudioOff()) return;
  Real(result, Audio_GetRecorderCount());
}

AUDIO_BODY(F_AudioGetRecorderInfo) {
  if (AudioOff()) return;
  Real(result, Audio_GetRecorderInfo(I(0)));
}

AUDIO_BODY(F_AudioSoundGetListenerMask) {
  if (AudioOff()) return;
  // The answer goes through Mask and not Real, or a mask with its top bit set would come out
  // negative. With all 32 bits set the signed value is -1, and the cast to uint32_t makes it
  // 4294967295.
  Mask(result, Audio_GetSoundListenerMask(I(0)));
}

AUDIO_BODY(F_AudioSoundSetListenerMask) {
  if (AudioOff()) return;
  Audio_SetSoundListenerMask(I(0), I(1));
}

AUDIO_BODY(F_AudioEmitterGetListenerMask) {
  if (AudioOff()) return;
  Mask(result, Audio_GetEmitterListenerMask(I(0)));
}

AUDIO_BODY(F_AudioEmitterSetListenerMask) {
  if (AudioOff()) return;
  Audio_SetEmitterListenerMask(I(0), I(1));
}

// Takes no argument because it reads the default mask, not that of one sound or emitter.
AUDIO_BODY(F_AudioGetListenerMask) {
  if (AudioOff()) return;
  Mask(result, Audio_DefaultListenerMask());
}

AUDIO_BODY(F_AudioSetListenerMask) {
  if (AudioOff()) return;
  Audio_SetDefaultListenerMask(I(0));
}

AUDIO_BODY(F_AudioGetListenerInfo) {
  if (AudioOff()) return;
  Real(result, Audio_GetListenerInfo(I(0)));
}

AUDIO_BODY(F_AudioGetListenerCount) {
  if (AudioOff()) return;
  Real(result, Audio_GetListenerCount());
}

AUDIO_BODY(F_AudioCreateSyncGroup) {
  if (AudioOff()) return;
  // A number above 0 counts as true, so 1 and 5 both pass true, while 0 and -1 pass false.
  Real(result, Audio_CreateSyncGroup(I(0) > 0));
}

AUDIO_BODY(F_AudioDestroySyncGroup) {
  if (AudioOff()) return;
  SyncGroup_Destroy(I(0));
  // result becomes the real 0 whatever SyncGroup_Destroy did, so the 0 is not a failure code.
  // Start, pause, resume and stop follow the same pattern.
  MarkReal(result);
}

AUDIO_BODY(F_AudioPlayInSyncGroup) {
  if (AudioOff()) return;
  Real(result, Audio_PlayInSyncGroup(I(0), I(1)));
}

AUDIO_BODY(F_AudioStartSyncGroup) {
  if (AudioOff()) return;
  SyncGroup_Start(I(0));
  MarkReal(result);
}

AUDIO_BODY(F_AudioPauseSyncGroup) {
  if (AudioOff()) return;
  SyncGroup_Pause(I(0));
  MarkReal(result);
}

AUDIO_BODY(F_AudioResumeSyncGroup) {
  if (AudioOff()) return;
  SyncGroup_Resume(I(0));
  MarkReal(result);
}

AUDIO_BODY(F_AudioStopSyncGroup) {
  if (AudioOff()) return;
  SyncGroup_Stop(I(0));
  MarkReal(result);
}

AUDIO_BODY(F_AudioSyncGroupGetTrackPos) {
  if (AudioOff()) return;
  Real(result, SyncGroup_TrackPos(I(0)));
}

AUDIO_BODY(F_AudioSyncGroupDebug) {
  if (AudioOff()) return;
  // Only -1 means off. With 3 the word becomes 0x20 and group 3 is handed on; with -1 the word
  // becomes 0, which also drops the source listing if F_AudioDebug had set it.
  g_RunOptions.debugOverlayFlags = I(0) == -1 ? 0 : kOverlaySyncGroupListing;
  // The number is handed over even when it is -1, so the sync group code hears of the switch-off
  // as well.
  SyncGroup_SetDebugGroup(I(0));
  MarkReal(result);
}

AUDIO_BODY(F_AudioSyncGroupIsPlaying) {
  if (AudioOff()) return;
  Real(result, SyncGroup_IsPlaying(I(0)) ? 1 : 0);
}

AUDIO_BODY(F_AudioCreateStream) {
  if (AudioOff()) return;
  Real(result, Audio_CreateStream(Arg_GetString(args, 0)));
}

AUDIO_BODY(F_AudioDestroyStream) {
  if (AudioOff()) return;
  Real(result, Audio_DestroyStream(I(0)));
}

AUDIO_BODY(F_AudioDebug) {
  if (AudioOff()) return;
  // Above 0 means on, so 0 and -1 both switch off. Switching on writes 0x10 over the whole word,
  // which ends a sync group listing if one was showing.
  g_RunOptions.debugOverlayFlags = I(0) > 0 ? kOverlaySourceListing : 0;
  MarkReal(result);
}

#undef I
#undef R
#undef F

}  // namespace

// The number given to Function_Padded and the third column are the same in each row and have to be
// changed together. Keep the order when editing, since the header promises it, and adjust the 93
// in the static_assert when a row comes or goes.
const AudioBuiltinRow kAudioBuiltins[] = {
    {"audio_listener_position", Function_Padded<F_AudioListenerPosition, 3>, 3},
    {"audio_listener_velocity", Function_Padded<F_AudioListenerVelocity, 3>, 3},
    {"audio_listener_orientation", Function_Padded<F_AudioListenerOrientation, 6>, 6},
    {"audio_emitter_position", Function_Padded<F_AudioEmitterPosition, 4>, 4},
    {"audio_emitter_velocity", Function_Padded<F_AudioEmitterVelocity, 4>, 4},
    {"audio_system", Function_Padded<F_AudioSystem, 0>, 0},
    {"audio_emitter_create", Function_Padded<F_AudioEmitterCreate, 0>, 0},
    {"audio_emitter_free", Function_Padded<F_AudioEmitterFree, 1>, 1},
    {"audio_play_sound", Function_Padded<F_AudioPlaySound, 3>, 3},
    {"audio_play_sound_on", Function_Padded<F_AudioPlaySoundOn, 4>, 4},
    {"audio_play_sound_at", Function_Padded<F_AudioPlaySoundAt, 9>, 9},
    {"audio_falloff_set_model", Function_Padded<F_AudioFalloffSetModel, 1>, 1},
    {"audio_stop_sound", Function_Padded<F_AudioStopSound, 1>, 1},
    {"audio_pause_sound", Function_Padded<F_AudioPauseSound, 1>, 1},
    {"audio_resume_sound", Function_Padded<F_AudioResumeSound, 1>, 1},
    {"audio_pause_all", Function_Padded<F_AudioPauseAll, 0>, 0},
    {"audio_resume_all", Function_Padded<F_AudioResumeAll, 0>, 0},
    {"audio_is_playing", Function_Padded<F_AudioIsPlaying, 1>, 1},
    {"audio_is_paused", Function_Padded<F_AudioIsPaused, 1>, 1},
    {"audio_exists", Function_Padded<F_AudioExists, 1>, 1},
    {"audio_master_gain", Function_Padded<F_AudioMasterGain, 1>, 1},
    {"audio_emitter_exists", Function_Padded<F_AudioEmitterExists, 1>, 1},
    {"audio_get_type", Function_Padded<F_AudioGetType, 1>, 1},
    {"audio_emitter_gain", Function_Padded<F_AudioEmitterGain, 2>, 2},
    {"audio_emitter_pitch", Function_Padded<F_AudioEmitterPitch, 2>, 2},
    {"audio_emitter_falloff", Function_Padded<F_AudioEmitterFalloff, 4>, 4},
    {"audio_channel_num", Function_Padded<F_AudioChannelNum, 1>, 1},
    {"audio_play_music", Function_Padded<F_AudioPlayMusic, 2>, 2},
    {"audio_stop_music", Function_Padded<F_AudioStopMusic, 0>, 0},
    {"audio_pause_music", Function_Padded<F_AudioPauseMusic, 0>, 0},
    {"audio_resume_music", Function_Padded<F_AudioResumeMusic, 0>, 0},
    {"audio_music_is_playing", Function_Padded<F_AudioMusicIsPlaying, 0>, 0},
    {"audio_music_gain", Function_Padded<F_AudioMusicGain, 2>, 2},
    {"audio_sound_gain", Function_Padded<F_AudioSoundGain, 3>, 3},
    {"audio_sound_pitch", Function_Padded<F_AudioSoundPitch, 2>, 2},
    {"audio_stop_all", Function_Padded<F_AudioStopAll, 0>, 0},
    {"audio_sound_length", Function_Padded<F_AudioSoundLength, 1>, 1},
    {"audio_emitter_get_gain", Function_Padded<F_AudioEmitterGetGain, 1>, 1},
    {"audio_emitter_get_pitch", Function_Padded<F_AudioEmitterGetPitch, 1>, 1},
    {"audio_emitter_get_x", Function_Padded<F_AudioEmitterGetX, 1>, 1},
    {"audio_emitter_get_y", Function_Padded<F_AudioEmitterGetY, 1>, 1},
    {"audio_emitter_get_z", Function_Padded<F_AudioEmitterGetZ, 1>, 1},
    {"audio_emitter_get_vx", Function_Padded<F_AudioEmitterGetVx, 1>, 1},
    {"audio_emitter_get_vy", Function_Padded<F_AudioEmitterGetVy, 1>, 1},
    {"audio_emitter_get_vz", Function_Padded<F_AudioEmitterGetVz, 1>, 1},
    {"audio_listener_set_position", Function_Padded<F_AudioListenerSetPosition, 4>, 4},
    {"audio_listener_set_velocity", Function_Padded<F_AudioListenerSetVelocity, 4>, 4},
    {"audio_listener_set_orientation", Function_Padded<F_AudioListenerSetOrientation, 7>, 7},
    {"audio_listener_get_data", Function_Padded<F_AudioListenerGetData, 1>, 1},
    {"audio_set_master_gain", Function_Padded<F_AudioSetMasterGain, 2>, 2},
    {"audio_get_master_gain", Function_Padded<F_AudioGetMasterGain, 1>, 1},
    {"audio_sound_get_gain", Function_Padded<F_AudioSoundGetGain, 1>, 1},
    {"audio_sound_get_pitch", Function_Padded<F_AudioSoundGetPitch, 1>, 1},
    {"audio_get_name", Function_Padded<F_AudioGetName, 1>, 1},
    {"audio_sound_set_track_position", Function_Padded<F_AudioSoundSetTrackPosition, 2>, 2},
    {"audio_sound_get_track_position", Function_Padded<F_AudioSoundGetTrackPosition, 1>, 1},
    {"audio_group_load", Function_Padded<F_AudioGroupLoad, 1>, 1},
    {"audio_group_unload", Function_Padded<F_AudioGroupUnload, 1>, 1},
    {"audio_group_is_loaded", Function_Padded<F_AudioGroupIsLoaded, 1>, 1},
    {"audio_group_load_progress", Function_Padded<F_AudioGroupLoadProgress, 1>, 1},
    {"audio_group_name", Function_Padded<F_AudioGroupName, 1>, 1},
    {"audio_group_stop_all", Function_Padded<F_AudioGroupStopAll, 1>, 1},
    {"audio_group_set_gain", Function_Padded<F_AudioGroupSetGain, 3>, 3},
    {"audio_create_buffer_sound", Function_Padded<F_AudioCreateBufferSound, 6>, 6},
    {"audio_free_buffer_sound", Function_Padded<F_AudioFreeBufferSound, 1>, 1},
    {"audio_create_play_queue", Function_Padded<F_AudioCreatePlayQueue, 3>, 3},
    {"audio_free_play_queue", Function_Padded<F_AudioFreePlayQueue, 1>, 1},
    {"audio_queue_sound", Function_Padded<F_AudioQueueSound, 4>, 4},
    {"audio_start_recording", Function_Padded<F_AudioStartRecording, 1>, 1},
    {"audio_stop_recording", Function_Padded<F_AudioStopRecording, 1>, 1},
    {"audio_get_recorder_count", Function_Padded<F_AudioGetRecorderCount, 0>, 0},
    {"audio_get_recorder_info", Function_Padded<F_AudioGetRecorderInfo, 1>, 1},
    {"audio_sound_get_listener_mask", Function_Padded<F_AudioSoundGetListenerMask, 1>, 1},
    {"audio_sound_set_listener_mask", Function_Padded<F_AudioSoundSetListenerMask, 2>, 2},
    {"audio_emitter_get_listener_mask", Function_Padded<F_AudioEmitterGetListenerMask, 1>, 1},
    {"audio_emitter_set_listener_mask", Function_Padded<F_AudioEmitterSetListenerMask, 2>, 2},
    {"audio_get_listener_mask", Function_Padded<F_AudioGetListenerMask, 0>, 0},
    {"audio_set_listener_mask", Function_Padded<F_AudioSetListenerMask, 1>, 1},
    {"audio_get_listener_info", Function_Padded<F_AudioGetListenerInfo, 1>, 1},
    {"audio_get_listener_count", Function_Padded<F_AudioGetListenerCount, 0>, 0},
    {"audio_create_sync_group", Function_Padded<F_AudioCreateSyncGroup, 1>, 1},
    {"audio_destroy_sync_group", Function_Padded<F_AudioDestroySyncGroup, 1>, 1},
    {"audio_play_in_sync_group", Function_Padded<F_AudioPlayInSyncGroup, 4>, 4},
    {"audio_start_sync_group", Function_Padded<F_AudioStartSyncGroup, 1>, 1},
    {"audio_pause_sync_group", Function_Padded<F_AudioPauseSyncGroup, 1>, 1},
    {"audio_resume_sync_group", Function_Padded<F_AudioResumeSyncGroup, 1>, 1},
    {"audio_stop_sync_group", Function_Padded<F_AudioStopSyncGroup, 1>, 1},
    {"audio_sync_group_get_track_pos", Function_Padded<F_AudioSyncGroupGetTrackPos, 1>, 1},
    {"audio_sync_group_debug", Function_Padded<F_AudioSyncGroupDebug, 1>, 1},
    {"audio_sync_group_is_playing", Function_Padded<F_AudioSyncGroupIsPlaying, 1>, 1},
    {"audio_create_stream", Function_Padded<F_AudioCreateStream, 1>, 1},
    {"audio_destroy_stream", Function_Padded<F_AudioDestroyStream, 1>, 1},
    {"audio_debug", Function_Padded<F_AudioDebug, 1>, 1},
};
// The header declares the array without a size, so other files cannot apply std::size to it and
// need this count. The extern declarations there also give both constants external linkage, so
// that header must stay included.
const size_t kAudioBuiltinCount = std::size(kAudioBuiltins);
static_assert(std::size(kAudioBuiltins) == 93);
