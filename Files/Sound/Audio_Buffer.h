#pragma once
// Buffer sounds, play queues and recording: sounds made from buffers at run time, queues of
// buffers played one after another on one voice, and capture into buffers.
class CAudioVoice;

// Releases the play-queue buffers the voice's source has processed (nothing for other sounds);
// `shutdown` marks their events as the queue's end.
void PlayQueue_ReleaseProcessed(CAudioVoice& voice, bool shutdown);
// The tick's part: each queue's processed buffers are released.
void PlayQueue_Tick();
// The tick's part: captured audio beyond a tenth of a second becomes an event.
void Recorder_Tick();
void Recorder_FreeAll();
