#include "Files/Sound/Sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Code/StartupList.h"
#include "Files/Debug/Profiler.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Run/RunState.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/Sound_Main.h"
#include "Files/Support/NotBuilt.h"
#include "host/Backends.h"
#include "host/audio/AudioDevice.h"

namespace {

constexpr int kSoundStepProfilerId = 17;

struct SoundHardwareState {
  std::unique_ptr<IAudioDevice> device;
  bool initialised = false;
  bool saidSilent = false;  // once per process
  // A device lost during the run: its back end, and the ticks until the next try to reopen it.
  bool lost = false;
  std::string lostName;
  int64_t retryTicks = 0;
  // The silent device's step clock: frames rendered so far at this many steps.
  int64_t steps = 0;
};
SoundHardwareState g_hardware;

// The process start-up list's slot of the sound hardware: nothing at start; at exit a device a
// run cut short left open is shut down (its voices, slots and sources first), as at a run's end.
[[maybe_unused]] const bool g_startupListed = Startup_Register(StartupSlot::SoundHardware, nullptr, Sound_ShutDown);

bool SilentRequested() {
  const char* const requested = HostBackends_Requested("QUORVEL_AUDIO");
  return requested && std::strcmp(requested, "silent") == 0;
}

void OpenDevice() {
  g_hardware.device = AudioDevice_Open();
  const bool silent = !g_hardware.device || std::strcmp(g_hardware.device->Name(), "silent") == 0;
  if (silent && !SilentRequested() && !g_hardware.saidSilent) {
    g_hardware.saidSilent = true;
    std::fprintf(stderr, "AUDIO: the audio device does not open; the game runs silent\n");
  }
  g_hardware.initialised = g_hardware.device != nullptr;
  g_hardware.steps = 0;
}

// The most frames the silent device mixes between two refills of the streams. A refill leaves at
// least one whole block queued past a stream's play position (16384 bytes: 1024 frames of 8
// channels, 4096 of stereo, at the stream's rate); 256 frames at 44.1 kHz stay inside it for a
// stream played at up to four times the device's rate (48 kHz at pitch 3.6, or a stereo stream at
// pitch 16), so no slice mixes past what the refill queued, at any game speed.
constexpr int kFramesPerRefill = 256;

// One game step's worth of frames on the silent device; the remainders carry over so that a
// second of steps renders exactly a second of samples. The step pass has refilled the streams
// just before; longer steps are rendered in slices with a refill (no requests, no ends: those
// stay the step's) before each further slice, so what a step mixes never depends on its length.
void RenderStep() {
  IAudioDevice& device = *g_hardware.device;
  const int64_t speed = Audio_GameSpeed();
  const int64_t before = g_hardware.steps * device.Frequency() / speed;
  ++g_hardware.steps;
  const int64_t after = g_hardware.steps * device.Frequency() / speed;
  const int frames = static_cast<int>(after - before);
  for (int done = 0; done < frames; done += kFramesPerRefill) {
    if (done > 0) {
      Ogg_RefillPlayers();
      SyncGroup_Refill();
    }
    device.RenderFrames(std::min(kFramesPerRefill, frames - done));
  }
}

void TryReopen() {
  g_hardware.device = AudioDevice_OpenNamed(g_hardware.lostName.c_str());
  if (!g_hardware.device) {
    // About once a second, in steps of the game.
    g_hardware.retryTicks = Audio_GameSpeed();
    return;
  }
  g_hardware.lost = false;
  g_hardware.steps = 0;
  g_RunnerLog->Output("AUDIO: [%s] the device is open again\n", g_hardware.lostName.c_str());
  Audio_DeviceRestored();
}

// True while the run has a device; a loss is reported once and the device reopened.
bool CheckDevice() {
  if (g_hardware.lost) {
    if (--g_hardware.retryTicks <= 0) TryReopen();
    return !g_hardware.lost;
  }
  if (g_hardware.device->Connected()) return true;
  g_hardware.lostName = g_hardware.device->Name();
  g_RunnerLog->Output("AUDIO: [%s] the device was lost; it is reopened about once a second\n",
                      g_hardware.lostName.c_str());
  Audio_DeviceLost();
  SoundSlots_Clear();
  g_hardware.device.reset();
  g_hardware.lost = true;
  TryReopen();
  return !g_hardware.lost;
}

}  // namespace

void Audio_StartHook() {}

void Sound_StartUp() {
  if (g_RunOptions.audioOff) return;
  OpenDevice();
  SoundSlots_Clear();
  if (g_hardware.initialised) Audio_Init();
}

int Sound_Prepare() { return Sound_PrepareLegacy() ? 1 : 0; }

void SoundTick() {
  if (g_RunOptions.audioOff || !g_hardware.initialised) return;
  if (!CheckDevice()) return;
  const bool profiling = Profiler::IsRunning();
  if (profiling) Profiler::Push(Profiler::kEngineScope, kSoundStepProfilerId);
  const bool onRequest = g_hardware.device->RendersOnRequest();
  // On the silent device the players' pass runs here, before the step is rendered, so stream
  // starts, refills and ends fall on the same step in every run.
  SoundHardware_Tick();
  if (onRequest) {
    Ogg_RunPlayers();
    SyncGroup_RunPasses();
  }
  Audio_Tick();
  if (onRequest) RenderStep();
  if (profiling) Profiler::Pop();
}

void Sound_ShutDown() {
  if (!g_hardware.initialised) return;
  if (!g_hardware.lost) {
    Audio_Quit();
    MP3_Stop();
    SoundSlots_Clear();
  } else {
    // The pool and buffers went with the lost device; the tables go now.
    Audio_Forget();
  }
  g_hardware.device.reset();
  g_hardware.initialised = false;
  g_hardware.lost = false;
}

void Sound_FreeAll() { Sound_FreeLegacy(); }

bool Sound_ReadSOND(const CGameChunk& chunk) {
  return Option_IsSet(OPTION_NEW_AUDIO) ? Audio_Load(chunk) : Sound_Init(chunk);
}

bool Sound_ReadAGRP(const CGameChunk& chunk) {
  if (Option_IsSet(OPTION_NEW_AUDIO)) return AudioGroup_LoadChunk(chunk);
  return true;
}

bool Sound_ReadAUDO(const CGameChunk& chunk) {
  return Option_IsSet(OPTION_NEW_AUDIO) ? Audio_WAVsChunk(chunk) : Wave_Init(chunk);
}

void Sound_ResetTables() {
  Audio_FreeTables();
  Sound_Clear();
}

bool SoundHardware_RendersOnRequest() { return g_hardware.device && g_hardware.device->RendersOnRequest(); }

IAudioDevice* SoundHardware_Device() { return g_hardware.device.get(); }
