// The audio devices: the back-end table's choice, the silent device's clock that moves only as
// far as the frames rendered, and the OpenAL device on OpenAL Soft's null driver.
#include "host/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Support/LogCapture.h"
#include "host/audio/openal/OpenAl.h"
#include "host/audio/silent/SilentDevice.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

// OpenAL Soft reads its driver list once per process, at the first device it opens.
const bool g_nullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

// A playing source over one mono 16-bit buffer of `frames` frames at the device's rate.
struct PlayingTone {
  ALuint buffer = 0;
  ALuint source = 0;
  // Needs a current OpenAL context, so the tests open the device first. Declared after the device,
  // the tone is also destroyed before it, while its names can still be deleted.
  explicit PlayingTone(int frames) {
    const std::vector<ALshort> samples(static_cast<size_t>(frames), 1000);
    alGenBuffers(1, &buffer);
    // The size is in bytes, two for each mono frame. OpenAL copies the samples, so the local
    // vector may go once this returns.
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(ALshort)),
                 kSilentDeviceFrequency);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
  }
  ~PlayingTone() {
    // The source goes first: OpenAL refuses to delete a buffer that is still attached to a source.
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
  }
  ALint State() const {
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
  }
  // Counted in sample frames, not bytes, so it compares directly with the count given to
  // RenderFrames.
  ALint Offset() const {
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
  }
};

TEST(AudioDevice, SilentDeviceAdvancesOnlyByTheFramesRendered) {
  ASSERT_TRUE(g_nullDriver);
  const std::unique_ptr<IAudioDevice> device = AudioDevice_OpenNamed("silent");
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(device->Name(), "silent");
  EXPECT_TRUE(device->RendersOnRequest());
  EXPECT_EQ(device->Frequency(), kSilentDeviceFrequency);

  // As many frames as the device plays in a second, so the tone lasts exactly one second of
  // rendered sound.
  const PlayingTone tone(kSilentDeviceFrequency);
  EXPECT_EQ(tone.State(), AL_PLAYING);
  EXPECT_EQ(tone.Offset(), 0);
  // Half the tone is rendered, so the offset stands exactly at the middle. The second half brings
  // the source to its end and it stops; a stopped source reports offset 0, so only its state is
  // checked then.
  device->RenderFrames(kSilentDeviceFrequency / 2);
  EXPECT_EQ(tone.State(), AL_PLAYING);
  EXPECT_EQ(tone.Offset(), kSilentDeviceFrequency / 2);
  device->RenderFrames(kSilentDeviceFrequency / 2);
  EXPECT_EQ(tone.State(), AL_STOPPED);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(AudioDevice, OpenAlDeviceOpensOnTheNullDriverAndReportsALoss) {
  ASSERT_TRUE(g_nullDriver);
  const std::unique_ptr<IAudioDevice> device = AudioDevice_OpenNamed("openal");
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->RendersOnRequest());
  // Only a positive rate is asked for, as this device's rate is not fixed by the test.
  EXPECT_GT(device->Frequency(), 0);
  EXPECT_TRUE(device->Connected());
  const PlayingTone tone(kSilentDeviceFrequency);
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
  device->SimulateLoss();
  EXPECT_FALSE(device->Connected());
}

TEST(AudioDevice, TheTableChoosesInOrderOrAsTheVariableNames) {
  ASSERT_TRUE(g_nullDriver);
  struct Case {
    const char* variable;
    const char* chosen;
    const char* line;
  };
  const Case cases[] = {
      {nullptr, "openal", "AUDIO: [openal] chosen\n"},
      {"silent", "silent", "AUDIO: [silent] chosen by QUORVEL_AUDIO\n"},
      {"none", "openal", "AUDIO: [none] named by QUORVEL_AUDIO is no back end; trying them in order\n"},
  };
  for (const Case& c : cases) {
    const ScopedEnv variable("QUORVEL_AUDIO", c.variable);
    RunnerLogCapture log;
    const std::unique_ptr<IAudioDevice> device = AudioDevice_Open();
    ASSERT_NE(device, nullptr) << (c.variable ? c.variable : "(unset)");
    EXPECT_STREQ(device->Name(), c.chosen);
    // Looks for the line within the log instead of comparing the whole, since an unknown name such
    // as "none" is followed by further lines about the choice made in order.
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
  }
}

// Opening by name has no fallback, unlike AudioDevice_Open, which goes on to the table's order
// when the variable holds an unknown name.
TEST(AudioDevice, AnUnknownNameOpensNothing) { EXPECT_EQ(AudioDevice_OpenNamed("wave"), nullptr); }

}  // namespace
