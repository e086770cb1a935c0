#include "Files/Sound/Audio_SyncGroup.h"

// No sync group can be made yet, so the tick and the release have nothing to do.
void SyncGroup_Tick() {}
void SyncGroup_FreeAll() {}
