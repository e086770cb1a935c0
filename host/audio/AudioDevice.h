#pragma once
// The audio output device the engine plays through: opening the device with a current OpenAL
// context, telling whether it is still connected, and, for a device that only mixes when asked
// (the silent one), rendering one step's samples. The engine makes the source and buffer calls
// itself (host/audio/openal/OpenAl.h), on whichever back end is open: every back end is OpenAL
// Soft, so sources, buffers and their clocks behave the same on all of them.
//
// Back ends, chosen through the host's back-end table (QUORVEL_AUDIO):
//   "openal"  the default output device, opened through freealut; OpenAL Soft mixes on its own
//             thread (ALSOFT_DRIVERS=null gives a real device that plays into nothing)
//   "silent"  OpenAL Soft's loopback device: nothing mixes until the engine renders a step, so
//             plays, positions and stream ends fall on the same step in every run
// Main thread only. At most one device is open at a time (freealut and the current context are
// the process's).
#include <cstdint>
#include <memory>

class IAudioDevice {
 public:
  virtual ~IAudioDevice() = default;

  // The back end's table name ("openal", "silent").
  virtual const char* Name() const = 0;
  // The mixing rate in frames per second.
  virtual int Frequency() const = 0;
  // True when samples advance only through RenderFrames (the silent device).
  virtual bool RendersOnRequest() const = 0;
  // Mixes `frames` frames (the silent device), into nothing or into the installed render sink; a
  // device that mixes by itself ignores it. frames <= 0 does nothing.
  virtual void RenderFrames(int frames) = 0;
  // False once the device was lost (unplugged, or SimulateLoss); it stays lost.
  virtual bool Connected() = 0;
  // The tests' hook for a lost device: Connected answers false from now on.
  virtual void SimulateLoss() = 0;
};

// What a device that renders on request mixed, for tests that check what was played: each render's
// frames, stereo 16-bit interleaved at the device's frequency, in the order rendered.
class IAudioRenderSink {
 public:
  virtual ~IAudioRenderSink() = default;
  // Called on the main thread from RenderFrames with `frames` frames (2 * frames samples), which
  // the sink reads during the call only.
  virtual void Rendered(const int16_t* samples, int frames) = 0;
};

// Tests: every frame the silent device renders from now on goes to the sink instead of being
// thrown away, whichever silent device is open (a reopened one too); null throws them away again.
// The sink must outlive its installation. Main thread only.
void AudioDevice_SetRenderSink(IAudioRenderSink* sink);
// The installed sink, or null.
IAudioRenderSink* AudioDevice_RenderSink();

// Opens a device through the back-end table, logging the choice on the runner log; null when no
// back end starts (after each has logged why).
std::unique_ptr<IAudioDevice> AudioDevice_Open();
// Tests: the next open of the named back end fails as if it had no device (null: none fails).
void AudioDevice_FailNextOpenForTest(const char* name);
// Opens the named back end only ("openal", "silent"); null when it cannot start or is unknown.
std::unique_ptr<IAudioDevice> AudioDevice_OpenNamed(const char* name);
