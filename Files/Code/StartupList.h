#pragma once
// The process start-up list: the engine's global tables, pools and objects are built in one
// fixed order before the game runs and torn down in the reverse order at exit. The order is
// the slot enum below; each module fills its own slot (an init, a teardown, or both): the
// script runtime core in this list's own table, the modules above it with Startup_Register from
// their static initialisers. Slots of modules that are not built yet stay empty. Main thread
// only, before any other thread runs.

enum class StartupSlot : int {
  NewHandler,            // out-of-memory handler and memory manager (always first)
  GlobalVariables,       // global-variable tables
  RunnerLog,             // the runner log console
  MessageConsole,        // the message console
  RoomSlots,             // the room slot table
  FrameTiming,           // the frame timing object reset
  Rooms,                 // the room table
  RoomNames,             // the room name list
  RoomOrder,             // the room order
  AllocationLogNames,    // the allocation log's name table
  SpriteNames,           // the sprite name map
  AudioVoices,           // the audio voice table
  AudioEmitters,         // the audio emitter table
  SoundAssets,           // the sound asset table
  SoundAssetNames,       // the sound asset name list
  AudioRecords,          // an audio record list
  NextSoundId,           // the next playing-voice id (400,001)
  BufferSounds,          // the buffer sound table
  PlayQueues,            // the play queue table
  Streams,               // the stream table
  OggPlayer,             // the Ogg stream player object
  AudioRecorders,        // the audio recorder table
  RecorderNames,         // the recorder name list
  LegacySounds,          // the legacy sound table
  LegacySoundNames,      // the legacy sound name list
  InstanceIds,           // the instance-id table
  GCObjectTable,         // the object reference table
  CameraManager,         // the camera manager's list
  GPUState,              // the cached GPU state reset
  SoundHardware,         // two sound hardware blocks
  LayerPools,            // the layer element pools and the layer pool
  ChangedObjects,        // the changed-object list
  ChangedDepths,         // the changed-depth list
  Activations,           // the activation list
  PersistentCarry,       // the carry list of persistent instances
  ExternalFunctions,     // the external function table
  RandomSeed,            // the random generator seeded with 0
  Surfaces,              // the surface table
  HighScoreFont,         // the high-score table's font name
  HighScoreCaption,      // the high-score window caption
  HighScoreDefaultName,  // the default high-score name
  HighScoreCloseHint,    // the high-score closing hint
  TextureStages,         // the texture stage cache
  ViewVolume,            // the 3D view volume planes
  PhysicsTable,          // a physics table
  PhysicsTable2,         // a second physics table
  Count
};
extern const char* const kStartupSlotNames[];

using StartupFunction = void (*)();

// Fills a slot. Either function may be null (a table that starts empty has only a teardown).
// Returns false when the slot is already filled or the list has already run.
bool Startup_Register(StartupSlot slot, StartupFunction init, StartupFunction teardown);
// Empties a slot filled by Startup_Register (tests); false when it was not registered so.
bool Startup_Unregister(StartupSlot slot);
// Runs the init of every filled slot in slot order, once; a second call does nothing until
// Startup_Teardown. The first run also arranges for the teardown to happen at process exit.
void Startup_Run();
// Runs the teardowns of the slots that were started, in reverse slot order, once.
void Startup_Teardown();
bool Startup_HasRun();
// True when the slot has an init or a teardown (from the engine's table or registered).
bool Startup_IsFilled(StartupSlot slot);
const char* Startup_SlotName(StartupSlot slot);
