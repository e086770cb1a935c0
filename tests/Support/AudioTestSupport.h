#pragma once
// Helpers for the audio tests: WAV images, a game built by the data writer whose sound chunks
// are loaded and prepared on OpenAL Soft's silent device (or its null driver), and the sound step
// run tick by tick. OpenAL Soft reads its driver list once per process, so the helpers set
// ALSOFT_DRIVERS=null before any device opens.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/LogCapture.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/RunSupport/TempFolder.h"

class CRoom;

// A 16-bit PCM WAV file image: `frames` frames of a constant `level` on every channel.
std::vector<uint8_t> Audio_WaveImage(int channels, int rate, int frames, int16_t level = 8000);

// The pieces of a game's sound data.
struct AudioGameData {
  std::vector<DataWriter::SoundRecord> sounds;
  std::vector<std::string> groups;  // empty: no AGRP records
  std::vector<std::optional<std::vector<uint8_t>>> audioData;
  bool newAudio = true;  // the options' flag 0x4
  // Changes the built container before it is loaded (malformed-data tests).
  std::function<void(std::vector<uint8_t>&)> patch;
};

// A loaded and prepared game on an audio device, in a program folder of its own. Ends the
// audio system and frees the game data when it goes.
class AudioGame {
 public:
  // device: "silent" or "openal" (on the null driver), or null to let the table choose. Fails the
  // test when no device opens or the load fails.
  explicit AudioGame(const AudioGameData& data, const char* device = "silent", int roomSpeed = 60);
  ~AudioGame();
  AudioGame(const AudioGame&) = delete;
  AudioGame& operator=(const AudioGame&) = delete;

  // Runs the per-frame sound step n times.
  void Tick(int n = 1);
  const TempFolder& Folder() const { return m_folder; }
  RunnerLogCapture& Log() { return *m_log; }

 private:
  TempFolder m_folder;
  std::unique_ptr<RunnerLogCapture> m_log;
  std::vector<uint8_t> m_container;
  std::unique_ptr<CRoom> m_room;
};
