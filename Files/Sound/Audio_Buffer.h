#pragma once
// Buffer sounds, play queues and recording: sounds made from a script buffer's bytes, queues of
// such sounds played one after another on one voice (each reported by event 74 once played), and
// capture devices whose audio reaches the game in new buffers (event 73). Main thread only.
#include <cstdint>

class CAudioVoice;

// ---- Buffer sounds ----
// format 1 "buffer_u8" or 4 "buffer_s16"; channels 0 mono, 1 stereo, 2 3d (mono data).
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// 1 freed, 0 not a buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);

// ---- Play queues ----
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_FreePlayQueue(int32_t id);
// Queues a range of a buffer on the queue's voice; the voice's id, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
// Releases the buffers the voice's source has played, with event 74 for a queue's voice.
void Audio_ReleaseQueuedBuffers(CAudioVoice* voice, int32_t queueId, bool shutdown);
// Audio_ReleaseVoice's part: the voice's played queue buffers go with "queue_shutdown" 1.
void PlayQueue_ReleaseProcessed(CAudioVoice& voice, bool shutdown);
// The tick's part: each queue's processed buffers are released.
void PlayQueue_Tick();

// ---- Recording ----
int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recorder);
// The tick's part: captured audio beyond a tenth of a second becomes event 73.
void Recorder_Tick();
void Recorder_FreeAll();
