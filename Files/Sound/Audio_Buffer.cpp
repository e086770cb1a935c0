#include "Files/Sound/Audio_Buffer.h"

// No play queue or recorder can be made yet, so the tick and the releases have nothing to do.
void PlayQueue_ReleaseProcessed(CAudioVoice& /*voice*/, bool /*shutdown*/) {}
void PlayQueue_Tick() {}
void Recorder_Tick() {}
void Recorder_FreeAll() {}
