#pragma once
// Sync groups: several Ogg streams started together and mixed on a thread of their own into one
// source. None exist until "audio_create_sync_group" makes one.
void SyncGroup_Tick();
void SyncGroup_FreeAll();
