/*
 * Builds WAV images and a small game container in memory, loads the container through the engine's
 * chunk loader and starts the sound system on it. The environment variables that choose driver and
 * device are set before the start-up call. The fixture works on process-wide state such as the
 * current room, the option flags and the game path, and its destructor resets these for the next
 * test.
 */
#include "Support/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Files/IO/Win32/LoadSave.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sound/Sound.h"
#include "host/audio/AudioDevice.h"

namespace {

// Runs during static initialisation, ahead of any test body; the result is kept so that the
// fixture can check it.
const bool g_nullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

std::vector<uint8_t> Audio_WaveImage(int channels, int rate, int frames, int16_t level) {
  // Two bytes per sample: 100 stereo frames give 400 data bytes, and a RIFF size of 436. The 36
  // covers "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8).
  const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
  std::vector<uint8_t> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(channels));
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate * channels * 2));
  Put16(out, static_cast<uint16_t>(channels * 2));
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  // The cast keeps the bit pattern, so a negative level is stored in two's complement.
  for (int i = 0; i < frames * channels; ++i) Put16(out, static_cast<uint16_t>(level));
  return out;
}

AudioGame::AudioGame(const AudioGameData& data, const char* device, int roomSpeed)
    : m_log(std::make_unique<RunnerLogCapture>()), m_room(std::make_unique<CRoom>()) {
  EXPECT_TRUE(g_nullDriver);
  if (device) {
    setenv("QUORVEL_AUDIO", device, 1);
  } else {
    unsetenv("QUORVEL_AUDIO");
  }
  DataWriter::CContainer container;
  container.Set("GEN8", [](DataWriter::CDataWriter& w) {
    DataWriter::GameHeader header;
    header.roomOrder = {0};
    DataWriter::WriteGEN8(w, header);
  });
  container.Set("OPTN", [&](DataWriter::CDataWriter& w) {
    DataWriter::GameOptions options;
    if (data.newAudio) options.flags |= OPTION_NEW_AUDIO;
    DataWriter::WriteOPTN(w, options);
  });
  container.Set("SOND", [&](DataWriter::CDataWriter& w) { DataWriter::WriteSOND(w, data.sounds); });
  if (!data.groups.empty()) {
    container.Set("AGRP", [&](DataWriter::CDataWriter& w) { DataWriter::WriteAGRP(w, data.groups); });
  }
  container.Set("AUDO", [&](DataWriter::CDataWriter& w) { DataWriter::WriteAUDO(w, data.audioData); });
  m_container = container.Build();
  // Patches the finished bytes, so a test can damage sizes and offsets the writer would always get
  // right.
  if (data.patch) data.patch(m_container);
  File_SetGameFilePath(m_folder.At("game.win").c_str());
  EXPECT_TRUE(LoadGameChunks(m_container.data(), static_cast<uint32_t>(m_container.size()))) << LoadGame_LastError();
  m_room->m_speed = roomSpeed;
  // A borrowed pointer: m_room keeps ownership, and the destructor clears the global before the
  // room dies.
  g_RunRoom = m_room.get();
  Sound_StartUp();
  EXPECT_NE(SoundHardware_Device(), nullptr);
  if (SoundHardware_Device() && device) {
    EXPECT_STREQ(SoundHardware_Device()->Name(), device);
  }
  EXPECT_EQ(Sound_Prepare(), 1);
  Audio_PrepareSounds();
}

AudioGame::~AudioGame() {
  // The sound system stops before the tables it was prepared from are freed.
  Sound_ShutDown();
  Audio_FreeTables();
  if (g_RunRoom == m_room.get()) g_RunRoom = nullptr;
  Option_SetFlags(0);
  File_SetGameFilePath(nullptr);
  LoadSave_ResetForTest();
  unsetenv("QUORVEL_AUDIO");
  LoadGame_ClearError();
}

void AudioGame::Tick(int n) {
  for (int i = 0; i < n; ++i) SoundTick();
}

// OpenAL Soft is not built with ThreadSanitizer: its lock-free hand-over of source properties to
// its mixing thread shows as races inside the library, which are not the engine's.
extern "C" const char* __tsan_default_suppressions() { return "race:libopenal.so\n"; }
