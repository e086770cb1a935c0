#pragma once
// The multimedia command layer the legacy music and CD built-ins talk to: a command text in, an
// answer text and a result out, as the games' MCI strings expect. It understands exactly what
// those built-ins send: "mpegvideo" aliases play MP3 files (open, set, play [repeat], setaudio
// volume, status mode, seek to start, stop, close), "cdaudio" has no drive, and any other text
// fails with an empty answer; nothing ever reaches a shell. Back ends: the real layer ("mpg123",
// MP3 decoded on a thread into an OpenAL streaming source) and a recording fake for tests that
// keeps the texts and fakes a disc. Main thread only.
#include <cstddef>
#include <memory>
#include <string>

class IMciLayer {
 public:
  virtual ~IMciLayer() = default;
  // Sends one command; 0 on success, else an error code (the answer is then empty). The answer
  // is written zero-terminated into answer (answerBytes long; null or 0 for none).
  virtual int Send(const char* command, char* answer, size_t answerBytes) = 0;
  // The text of an error code.
  virtual std::string ErrorText(int code) = 0;
};

// The layer in use: the real one unless a test installed another.
IMciLayer& Mci_Layer();
// Tests: puts a layer in place (null puts the real one back).
void Mci_Install(std::unique_ptr<IMciLayer> layer);

// Error codes.
constexpr int kMciUnrecognised = 261;  // a command this layer does not know
constexpr int kMciNoDevice = 263;      // an alias that is not open, or the CD drive
constexpr int kMciCannotOpen = 275;    // a file that is not found or does not decode
