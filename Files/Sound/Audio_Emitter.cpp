/*
 * Keeps the emitter table and the single listener, and carries their stored values over to OpenAL.
 * Setters look an emitter up by index and store the value. Falloff and pitch also go at once to
 * voices already sounding, while position and velocity wait for Audio_UpdateEmitters, and listener
 * changes wait for CAudioListener::Apply in the audio tick. Voices belong to the audio system's
 * own table. An emitter holds plain pointers to them and a voice points back, so both links have
 * to be set and cut together, and they must be cut before the voices are deleted.
 */
#include "Files/Sound/Audio_Emitter.h"

#include <memory>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/RunState.h"
#include "Files/Sound/Audio_Main.h"
#include "host/audio/openal/OpenAl.h"

namespace {

// Emitters outlive a run of the audio system: Audio_Quit empties their voice lists only.
struct EmitterState {
  // The position in this vector is the index callers hold, so entries are never erased or moved
  // while the program runs. Growing the vector moves only the unique_ptrs, so a voice's pointer to
  // its emitter stays valid.
  std::vector<std::unique_ptr<CAudioEmitter>> emitters;
  CAudioListener listener;
  ALenum distanceModel = AL_INVERSE_DISTANCE;  // restored on a new device
};
EmitterState g_emitters;

// The process start-up list's slot of the emitter table: it starts empty and goes at exit.
[[maybe_unused]] const bool g_startupListed =
    Startup_Register(StartupSlot::AudioEmitters, nullptr, [] { g_emitters.emitters.clear(); });

// The table grows by this many slots. Only the first new slot gets an emitter at once; the others
// stay null until Audio_CreateEmitter reaches them.
constexpr size_t kEmitterTableGrowth = 8;

bool Off() { return g_RunOptions.audioOff || !Audio_InUse(); }

ALuint SourceOf(const CAudioVoice& voice) { return Audio_SourceName(voice.sourceIndex); }

ALint SourceState(ALuint source) {
  ALint state = AL_INITIAL;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state;
}

// An Ogg voice is judged by its active flag alone, not by the state of its source. For other
// voices a paused source still counts, so pausing does not make Audio_UpdateEmitters drop the
// voice from its emitter.
bool Sounding(const CAudioVoice& voice) {
  if (!voice.active) return false;
  const CSoundAsset* const sound = Audio_GetSound(voice.soundId);
  if (sound && sound->IsOgg()) return true;
  const ALint state = SourceState(SourceOf(voice));
  return state == AL_PLAYING || state == AL_PAUSED;
}

void Set3(float* target, double x, double y, double z) {
  target[0] = static_cast<float>(x);
  target[1] = static_cast<float>(y);
  target[2] = static_cast<float>(z);
}

// alGetError also clears the error, so a report covers the calls since the previous check. The
// format needs exactly one %d, for the error code.
void Report(const char* format) {
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) g_RunnerLog->Output(format, error);
}

}  // namespace

CAudioListener& Audio_Listener() { return g_emitters.listener; }

void CAudioListener::SetMasterGain(float gain) {
  masterGain = gain;
  alListenerf(AL_GAIN, gain);
}

void CAudioListener::Apply() const {
  if (!alcGetCurrentContext()) return;
  alListenerfv(AL_POSITION, position);
  Report("Error setting listener position %d\n");
  alListenerfv(AL_VELOCITY, velocity);
  Report("Error setting listener velocity %d\n");
  alListenerfv(AL_ORIENTATION, orientation);
  Report("Error setting listener orientation %d\n");
}

CAudioEmitter* Audio_Emitter(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(g_emitters.emitters.size()) ? g_emitters.emitters[index].get()
                                                                                : nullptr;
}

// Returns the lowest index whose slot is null or inactive, growing the table when there is none.
// On an empty table the first call resizes it to 8 and returns 0, the second fills the null slot
// 1, and the ninth resizes it to 16 and returns 8. An inactive emitter is taken up with the values
// it already holds; only its active flag changes.
int32_t Audio_CreateEmitter() {
  if (Off()) return -1;
  std::vector<std::unique_ptr<CAudioEmitter>>& table = g_emitters.emitters;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) {
      table[i] = std::make_unique<CAudioEmitter>();
      table[i]->listenerMask = Audio_DefaultListenerMask();
    }
    if (!table[i]->active) {
      table[i]->active = true;
      return static_cast<int32_t>(i);
    }
  }
  const size_t index = table.size();
  table.resize(index + kEmitterTableGrowth);
  table[index] = std::make_unique<CAudioEmitter>();
  table[index]->listenerMask = Audio_DefaultListenerMask();
  table[index]->active = true;
  return static_cast<int32_t>(index);
}

// Frees the index but keeps the object. The voices are asked to stop through Audio_StopSound,
// which mutes them now and leaves the real stop to a later tick, so they may still point to this
// emitter after the call.
void Audio_FreeEmitter(int32_t index) {
  if (Off()) return;
  CAudioEmitter* const emitter = Audio_Emitter(index);
  if (!emitter) return;
  for (CAudioVoice* const voice : emitter->voices) {
    if (voice && voice->active && voice->stopState == 0 && SourceOf(*voice) != 0) Audio_StopSound(voice->voiceId);
  }
  emitter->active = false;
}

bool Audio_EmitterExists(int32_t index) {
  const CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index);
  return emitter && emitter->active;
}

// Only stores the point. Sounding voices move there at the next Audio_UpdateEmitters, and a new
// voice gets it in Audio_PlaySound.
void Audio_SetEmitterPosition(int32_t index, double x, double y, double z) {
  if (CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index)) Set3(emitter->position, x, y, z);
}

void Audio_SetEmitterVelocity(int32_t index, double x, double y, double z) {
  if (CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index)) Set3(emitter->velocity, x, y, z);
}

void Audio_SetEmitterFalloff(int32_t index, double referenceDistance, double maximumDistance, double factor) {
  CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index);
  if (!emitter) return;
  emitter->referenceDistance = static_cast<float>(referenceDistance);
  emitter->maximumDistance = static_cast<float>(maximumDistance);
  emitter->falloffFactor = static_cast<float>(factor);
  // Audio_UpdateEmitters sends position and velocity only, so voices already playing have to
  // receive the new falloff here. Audio_IsVoicePlaying also turns away the null entries.
  for (const CAudioVoice* const voice : emitter->voices) {
    if (!Audio_IsVoicePlaying(voice)) continue;
    const ALuint source = SourceOf(*voice);
    alSourcef(source, AL_MAX_DISTANCE, emitter->maximumDistance);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error updating emitter\n");
  }
}

void Audio_SetEmitterGain(int32_t index, double gain) {
  CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index);
  // A negative gain or a NaN fails this comparison and leaves the old gain. Playing voices follow
  // at the next tick, when the voice gain is multiplied by the emitter's.
  if (emitter && gain >= 0) emitter->gain = static_cast<float>(gain);
}

double Audio_GetEmitterGain(int32_t index) {
  const CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index);
  return emitter ? emitter->gain : 0.0;
}

void Audio_SetEmitterPitch(int32_t index, double pitch) {
  CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index);
  // Written as a negated comparison so that NaN is refused along with negative values.
  if (!emitter || !(pitch >= 0)) return;
  emitter->pitch = static_cast<float>(pitch);
  for (const CAudioVoice* const voice : emitter->voices) {
    if (!voice || !voice->active || voice->stopState != 0 || SourceOf(*voice) == 0) continue;
    const CSoundAsset* const sound = Audio_GetSound(voice->soundId);
    // The source gets the product of both pitches: an emitter pitch of 2.0 on a sound with pitch
    // 0.5 plays at 1.0.
    if (sound) alSourcef(SourceOf(*voice), AL_PITCH, emitter->pitch * sound->pitch);
  }
}

double Audio_GetEmitterPitch(int32_t index) {
  const CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index);
  return emitter ? emitter->pitch : 1.0;
}

// A voice copies this mask when it is attached, so a change reaches later plays and not the voices
// already on the emitter.
void Audio_SetEmitterListenerMask(int32_t index, int32_t mask) {
  if (CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index)) emitter->listenerMask = mask;
}

int32_t Audio_GetEmitterListenerMask(int32_t index) {
  const CAudioEmitter* const emitter = Off() ? nullptr : Audio_Emitter(index);
  return emitter ? emitter->listenerMask : 1;
}

void Audio_SetSoundListenerMask(int32_t voiceId, int32_t mask) {
  if (Off() || voiceId < kVoiceIdBase) return;
  if (CAudioVoice* const voice = Audio_GetVoice(voiceId)) voice->listenerMask = mask;
}

int32_t Audio_GetSoundListenerMask(int32_t voiceId) {
  if (Off() || voiceId < kVoiceIdBase) return 1;
  const CAudioVoice* const voice = Audio_GetVoice(voiceId);
  return voice ? voice->listenerMask : 1;
}

int32_t Audio_GetListenerCount() { return 1; }

int32_t Audio_GetListenerInfo(int32_t index) {
  if (Off() || index != 0) return -1;
  // After the pair count come groups of three: key, number, string. A null string goes with the
  // numeric entries.
  return DsMap_CreateWithPairs(3, "name", 0.0, "default", "mask", 1.0, static_cast<const char*>(nullptr), "index", 0.0,
                               static_cast<const char*>(nullptr));
}

int32_t Audio_GetListenerData(int32_t index) {
  if (Off() || index != 0) return -1;
  const CAudioListener& l = g_emitters.listener;
  const char* const none = nullptr;
  return DsMap_CreateWithPairs(12, "x", double{l.position[0]}, none, "y", double{l.position[1]}, none, "z",
                               double{l.position[2]}, none, "vx", double{l.velocity[0]}, none, "vy",
                               double{l.velocity[1]}, none, "vz", double{l.velocity[2]}, none, "lookat_x",
                               double{l.orientation[0]}, none, "lookat_y", double{l.orientation[1]}, none, "lookat_z",
                               double{l.orientation[2]}, none, "up_x", double{l.orientation[3]}, none, "up_y",
                               double{l.orientation[4]}, none, "up_z", double{l.orientation[5]}, none);
}

void Audio_SetListenerPosition(int32_t index, double x, double y, double z) {
  if (!Off() && index == 0) Set3(g_emitters.listener.position, x, y, z);
}

void Audio_SetListenerVelocity(int32_t index, double x, double y, double z) {
  if (!Off() && index == 0) Set3(g_emitters.listener.velocity, x, y, z);
}

void Audio_SetListenerOrientation(int32_t index, double ax, double ay, double az, double ux, double uy, double uz) {
  if (Off() || index != 0) return;
  Set3(g_emitters.listener.orientation, ax, ay, az);
  // OpenAL takes the orientation as six floats in a row, the "at" vector in 0 to 2 and the "up"
  // vector in 3 to 5, hence the offset.
  Set3(g_emitters.listener.orientation + 3, ux, uy, uz);
}

void Audio_SetFalloffModel(int32_t model) {
  if (g_RunOptions.audioOff) return;
  // The position in this array is the model number callers pass: 1 is the plain inverse model that
  // Audio_Init selects, 6 the clamped exponent one.
  constexpr ALenum kModels[] = {AL_NONE,
                                AL_INVERSE_DISTANCE,
                                AL_INVERSE_DISTANCE_CLAMPED,
                                AL_LINEAR_DISTANCE,
                                AL_LINEAR_DISTANCE_CLAMPED,
                                AL_EXPONENT_DISTANCE,
                                AL_EXPONENT_DISTANCE_CLAMPED};
  if (model < 0 || model >= static_cast<int32_t>(std::size(kModels))) {
    g_RunnerLog->Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  // Kept because a new context starts with OpenAL's default model; Audio_RestoreListener sets this
  // one again.
  g_emitters.distanceModel = kModels[model];
  alDistanceModel(g_emitters.distanceModel);
}

void Audio_RestoreListener() {
  alDistanceModel(g_emitters.distanceModel);
  g_emitters.listener.SetMasterGain(g_emitters.listener.masterGain);
  g_emitters.listener.Apply();
}

// Links voice and emitter both ways. Audio_PlaySound calls this before the voice is active. The
// first entry that is null or holds an inactive voice is reused, so the list grows only when all
// its voices are active.
void Audio_EmitterAttachVoice(CAudioEmitter& emitter, CAudioVoice& voice) {
  voice.emitter = &emitter;
  voice.listenerMask = emitter.listenerMask;
  for (CAudioVoice*& entry : emitter.voices) {
    if (!entry || !entry->active) {
      entry = &voice;
      return;
    }
  }
  emitter.voices.push_back(&voice);
}

// Returns the place the voice had, or the list's size when it was not listed. The entry is set to
// null rather than erased, so the other entries keep their places and Audio_EmitterAttachVoice can
// fill the gap.
size_t Audio_EmitterDetachVoice(CAudioEmitter& emitter, CAudioVoice& voice) {
  voice.emitter = nullptr;
  for (size_t i = 0; i < emitter.voices.size(); ++i) {
    if (emitter.voices[i] == &voice) {
      emitter.voices[i] = nullptr;
      return i;
    }
  }
  return emitter.voices.size();
}

void Audio_UpdateEmitters() {
  for (const std::unique_ptr<CAudioEmitter>& emitter : g_emitters.emitters) {
    if (!emitter || !emitter->active) continue;
    for (CAudioVoice*& voice : emitter->voices) {
      if (!voice) continue;
      if (Sounding(*voice)) {
        const ALuint source = SourceOf(*voice);
        alSourcefv(source, AL_POSITION, emitter->position);
        alSourcefv(source, AL_VELOCITY, emitter->velocity);
        if (alGetError() != AL_NO_ERROR) g_RunnerLog->Output("Error updating emitter\n");
        continue;
      }
      // The voice has finished: clearing these flags lets Audio_AllocVoice hand it out again. The
      // entry is a reference into the list, so it is set to null last, after the voice's own
      // fields.
      voice->active = false;
      voice->stopState = 0;
      voice->stopped = false;
      voice->emitter = nullptr;
      voice = nullptr;
    }
  }
}

// Has to run before the voice table is cleared, or the lists would keep pointers to deleted
// voices. The back links are cut too, for voices that live on.
void Audio_ClearEmitterVoices() {
  for (const std::unique_ptr<CAudioEmitter>& emitter : g_emitters.emitters) {
    if (!emitter) continue;
    for (CAudioVoice* const voice : emitter->voices) {
      if (voice) voice->emitter = nullptr;
    }
    emitter->voices.clear();
  }
}
