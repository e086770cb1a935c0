#include "Files/Function/Function_Audio.h"

#include <cstdint>
#include <iterator>

#include "Files/Code/Console.h"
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
constexpr uint32_t kOverlaySyncGroupListing = 0x20;

// The argument getters, by position.
#define I(n) Arg_GetInt32(args, n)
#define R(n) Arg_GetReal(args, n)
#define F(n) Arg_GetFloat(args, n)

void Real(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }
// Listener masks are answered as unsigned 32-bit values.
void Mask(ScriptValue& result, int32_t mask) { ScriptValue_SetReal(&result, static_cast<uint32_t>(mask)); }
// A command that marks its result as a real without giving it a meaning.
void MarkReal(ScriptValue& result) { ScriptValue_SetReal(&result, 0.0); }
void Deprecated(const char* name) { g_RunnerLog->Output("%s :: deprecated function\n", name); }

double EmitterValue(int32_t index, float (CAudioEmitter::*field)[3], int axis) {
  const CAudioEmitter* const emitter = Audio_InUse() ? Audio_Emitter(index) : nullptr;
  return emitter ? (emitter->*field)[axis] : 0.0;
}

bool AudioOff() { return g_RunOptions.audioOff; }

#define AUDIO_BODY(name) \
  void name(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args)

AUDIO_BODY(F_AudioListenerPosition) {
  if (AudioOff()) return;
  Audio_SetListenerPosition(0, R(0), R(1), R(2));
}

AUDIO_BODY(F_AudioListenerVelocity) {
  if (AudioOff()) return;
  Audio_SetListenerVelocity(0, R(0), R(1), R(2));
}

AUDIO_BODY(F_AudioListenerOrientation) {
  if (AudioOff()) return;
  Audio_SetListenerOrientation(0, R(0), R(1), R(2), R(3), R(4), R(5));
}

AUDIO_BODY(F_AudioEmitterPosition) {
  if (AudioOff()) return;
  Audio_SetEmitterPosition(I(0), R(1), R(2), R(3));
}

AUDIO_BODY(F_AudioEmitterVelocity) {
  if (AudioOff()) return;
  Audio_SetEmitterVelocity(I(0), R(1), R(2), R(3));
}

AUDIO_BODY(F_AudioSystem) {
  if (AudioOff()) return;
  Real(result, Option_IsSet(OPTION_NEW_AUDIO) ? 1 : 0);
}

AUDIO_BODY(F_AudioEmitterCreate) {
  if (AudioOff()) return;
  Real(result, Audio_CreateEmitter());
}

AUDIO_BODY(F_AudioEmitterFree) {
  if (AudioOff()) return;
  Audio_FreeEmitter(I(0));
}

AUDIO_BODY(F_AudioPlaySound) {
  if (AudioOff()) return;
  Real(result, Audio_PlaySimpleSound(I(0), R(1), I(2)));
}

AUDIO_BODY(F_AudioPlaySoundOn) {
  if (AudioOff()) return;
  Real(result, Audio_PlaySound(I(0), I(1), I(2), R(3)));
}

AUDIO_BODY(F_AudioPlaySoundAt) {
  if (AudioOff()) return;
  Real(result, Audio_PlaySoundAt(I(0), R(1), R(2), R(3), R(4), R(5), R(6), I(7), R(8)));
}

AUDIO_BODY(F_AudioFalloffSetModel) {
  if (AudioOff()) return;
  Audio_SetFalloffModel(I(0));
}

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

AUDIO_BODY(F_AudioMusicIsPlaying) {
  if (AudioOff()) return;
  Deprecated("audio_music_is_playing");
  Real(result, 0);
}

AUDIO_BODY(F_AudioMusicGain) {
  if (AudioOff()) return;
  Deprecated("audio_music_gain");
}

AUDIO_BODY(F_AudioSoundGain) {
  if (AudioOff()) return;
  Audio_SetSoundGain(I(0), F(1), I(2));
}

AUDIO_BODY(F_AudioSoundPitch) {
  if (AudioOff()) return;
  Audio_SetSoundPitch(I(0), F(1));
}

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
  Real(result, Audio_CreateSyncGroup(I(0) > 0));
}

AUDIO_BODY(F_AudioDestroySyncGroup) {
  if (AudioOff()) return;
  SyncGroup_Destroy(I(0));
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
  g_RunOptions.debugOverlayFlags = I(0) == -1 ? 0 : kOverlaySyncGroupListing;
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
  g_RunOptions.debugOverlayFlags = I(0) > 0 ? kOverlaySourceListing : 0;
  MarkReal(result);
}

#undef I
#undef R
#undef F

}  // namespace

const AudioBuiltinRow kAudioBuiltins[] = {
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_debug", F_AudioDebug, 1},
};
const size_t kAudioBuiltinCount = std::size(kAudioBuiltins);
static_assert(std::size(kAudioBuiltins) == 93);
