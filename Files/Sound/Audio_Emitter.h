#pragma once
// Positional sound: emitters (a point with its own falloff, gain, pitch and voices), the one
// listener that OpenAL pans and attenuates against, its master gain, the falloff models and the
// listener masks (kept and returned only: there is one listener). Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class CAudioVoice;

class CAudioEmitter {
 public:
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  bool active = false;
  float referenceDistance = 100.0f;
  float maximumDistance = 100000.0f;
  float falloffFactor = 1.0f;
  float gain = 1.0f;
  float pitch = 1.0f;
  int32_t listenerMask = 1;
  std::vector<CAudioVoice*> voices;  // an entry may be null
};

struct CAudioListener {
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float orientation[6] = {0, 0, -1, 0, 0, 1};  // "at", then "up"
  float masterGain = 1.0f;
  // Keeps the gain and sets OpenAL's listener gain at once.
  void SetMasterGain(float gain);
  // Pushes position, velocity and orientation to OpenAL (only with a current context).
  void Apply() const;
};

CAudioListener& Audio_Listener();

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
// The emitter of a valid index (in the table, not null), active or not; else null.
CAudioEmitter* Audio_Emitter(int32_t index);
void Audio_SetEmitterPosition(int32_t index, double x, double y, double z);
void Audio_SetEmitterVelocity(int32_t index, double x, double y, double z);
void Audio_SetEmitterFalloff(int32_t index, double referenceDistance, double maximumDistance, double factor);
void Audio_SetEmitterGain(int32_t index, double gain);
double Audio_GetEmitterGain(int32_t index);
void Audio_SetEmitterPitch(int32_t index, double pitch);
double Audio_GetEmitterPitch(int32_t index);
void Audio_SetEmitterListenerMask(int32_t index, int32_t mask);
int32_t Audio_GetEmitterListenerMask(int32_t index);
void Audio_SetSoundListenerMask(int32_t voiceId, int32_t mask);
int32_t Audio_GetSoundListenerMask(int32_t voiceId);
int32_t Audio_GetListenerCount();
// Maps (the Part's keys); -1 for any listener index but 0.
int32_t Audio_GetListenerInfo(int32_t index);
int32_t Audio_GetListenerData(int32_t index);
void Audio_SetListenerPosition(int32_t index, double x, double y, double z);
void Audio_SetListenerVelocity(int32_t index, double x, double y, double z);
void Audio_SetListenerOrientation(int32_t index, double ax, double ay, double az, double ux, double uy, double uz);
// Models 0..6 select OpenAL's distance model; any other logs and changes nothing.
void Audio_SetFalloffModel(int32_t model);
// A new device: the distance model, the master gain and the listener as they were.
void Audio_RestoreListener();
void Audio_EmitterAttachVoice(CAudioEmitter& emitter, CAudioVoice& voice);
size_t Audio_EmitterDetachVoice(CAudioEmitter& emitter, CAudioVoice& voice);
// Step 8 of the tick: moves sounding voices to their emitter, frees the finished ones.
void Audio_UpdateEmitters();
// Audio_Quit: every emitter's voice list is emptied (the emitters stay).
void Audio_ClearEmitterVoices();
