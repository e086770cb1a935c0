/*
 * Plays MP3 files in answer to MCI command texts. The layer splits a command into words, finds the
 * alias and calls its playback object; commands run on the caller's thread, while each alias has
 * its own thread that decodes blocks and queues them on an OpenAL source. One mutex per alias
 * guards the decoder, source and mode that both threads use. Opening an alias needs a current
 * OpenAL context, and that context must still be there when the alias closes.
 */
#include "host/audio/mci/Mpg123Mci.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host/audio/MciCommand.h"

namespace {

// Four blocks of 16384 bytes hold about 372 ms of 44100 Hz stereo (176400 bytes a second), about
// 93 ms each, so a feeding turn every 10 ms comes several times per block.
constexpr int kBufferCount = 4;
constexpr size_t kBlockBytes = 16384;
constexpr auto kPeriod = std::chrono::milliseconds(10);

// A decoder of the file giving 16-bit PCM, mono or stereo, at a rate OpenAL takes, with its
// format; null when the file does not open as MP3.
mpg123_handle* OpenDecoder(const char* path) {
  mpg123_handle* const decoder = mpg123_new(nullptr, nullptr);
  if (!decoder) return nullptr;
  // Clearing the decoder's own format list first leaves only the pairs added below, so the output
  // is 16-bit at a listed rate.
  mpg123_format_none(decoder);
  for (const long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L}) {
    mpg123_format(decoder, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  long rate = 0;
  int channels = 0, encoding = 0;
  // Asking for the format makes the decoder look for the first frame, so a file that opens but
  // holds no MP3 data fails here as well.
  if (mpg123_open(decoder, path) != MPG123_OK || mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK) {
    mpg123_delete(decoder);
    return nullptr;
  }
  return decoder;
}

// Decodes up to one block; with repeat the file starts again at its end (once some PCM came in
// this block). The bytes decoded: 0 at the end or on a decoder error.
size_t DecodeBlock(mpg123_handle* decoder, std::vector<unsigned char>& block, bool repeat) {
  size_t filled = 0;
  while (filled < block.size()) {
    size_t done = 0;
    const int result = mpg123_read(decoder, block.data() + filled, block.size() - filled, &done);
    filled += done;
    // If the file ends 4000 bytes into a 16384-byte block, the other 12384 bytes come from its
    // start, so the join falls inside the block. Without the test on filled, a file that yields no
    // PCM would seek back forever.
    if (result == MPG123_DONE && repeat && filled > 0) {
      mpg123_seek(decoder, 0, SEEK_SET);
      continue;
    }
    // MPG123_NEW_FORMAT only announces a format, so reading goes on; another result ends the block
    // with what it has so far.
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
  }
  return filled;
}

// One open MP3 file: its decoder, its source, and the thread that keeps the source fed.
class CMp3Alias {
 public:
  explicit CMp3Alias(mpg123_handle* decoder) : m_decoder(decoder) {
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(m_decoder, &rate, &channels, &encoding);
    m_rate = static_cast<ALsizei>(rate);
    m_format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alGenSources(1, &m_source);
    alGenBuffers(kBufferCount, m_buffers);
    // The thread comes last because its first turn may already use the source, buffers and format
    // set above.
    m_thread = std::thread([this] { Run(); });
  }
  // The thread must have ended before anything it uses is released; the join waits for the turn in
  // progress and its sleep. After that no lock is needed.
  ~CMp3Alias() {
    m_quit = true;
    m_thread.join();
    alSourceStop(m_source);
    // Detaching empties the source's queue; OpenAL refuses to delete a buffer that is still
    // attached.
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(kBufferCount, m_buffers);
    mpg123_close(m_decoder);
    mpg123_delete(m_decoder);
  }
  // A paused source resumes at once with its queue intact. From stopped, only a flag is set and
  // the feeding thread decodes the first blocks, so the caller does not wait for them. While
  // playing, only the repeat setting changes. The decoder is not rewound here; SeekToStart does
  // that.
  void Play(bool repeat) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_repeat = repeat;
    if (m_mode == Mode::Paused) {
      alSourcePlay(m_source);
    } else if (m_mode != Mode::Playing) {
      m_startPending = true;
    }
    m_mode = Mode::Playing;
  }
  void Pause() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_mode != Mode::Playing) return;
    alSourcePause(m_source);
    m_mode = Mode::Paused;
  }
  void Stop() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Stopping marks the queued buffers as processed but leaves them queued; the next start or
    // seek removes them.
    alSourceStop(m_source);
    m_mode = Mode::Stopped;
  }
  // The order matters: only processed buffers can be unqueued, so the source stops first. The lock
  // keeps the feeding thread off the decoder while it seeks.
  void SeekToStart() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    alSourceStop(m_source);
    Unqueue();
    mpg123_seek(m_decoder, 0, SEEK_SET);
    m_ended = false;
    m_mode = Mode::Stopped;
  }
  void SetVolume(int volume) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Volume counts in thousandths: 1000 is a gain of 1.0 and 500 is 0.5.
    alSourcef(m_source, AL_GAIN, static_cast<float>(volume) / 1000.0f);
  }
  const char* ModeText() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode == Mode::Playing ? "playing" : m_mode == Mode::Paused ? "paused" : "stopped";
  }

 private:
  // The mode the commands set, kept apart from the source's own state, which also drops to stopped
  // when the queue runs dry.
  enum class Mode { Stopped, Playing, Paused };

  // Expects a stopped source, whose buffers all count as processed; OpenAL does not give back one
  // still waiting to play.
  void Unqueue() {
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(m_source, 1, &buffer);
    }
  }
  // Decodes one block into the buffer and queues it; false at the end of the file.
  bool Fill(ALuint buffer) {
    const size_t filled = DecodeBlock(m_decoder, m_block, m_repeat);
    if (filled == 0) return false;
    // OpenAL copies the data, so m_block is free for the next block at once.
    alBufferData(buffer, m_format, m_block.data(), static_cast<ALsizei>(filled), m_rate);
    alSourceQueueBuffers(m_source, 1, &buffer);
    return true;
  }
  // One turn of the feeding thread, under the lock throughout: it either carries out a pending
  // start or refills what has been played, then looks at whether the source has stopped.
  void Pass() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_startPending) {
      m_startPending = false;
      Unqueue();
      m_ended = false;
      for (const ALuint buffer : m_buffers) {
        // A short file needs fewer buffers: 40000 bytes of PCM fill 16384, 16384 and 7232, and the
        // fourth buffer stays unqueued.
        if (!Fill(buffer)) break;
      }
      alSourcePlay(m_source);
      return;
    }
    if (m_mode != Mode::Playing) return;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // Each played buffer is taken off, refilled and queued again at the back. Once the decoder has
    // ended, buffers are only taken off, so the queue drains.
    for (ALint i = 0; i < processed; ++i) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(m_source, 1, &buffer);
      if (!m_ended && !Fill(buffer)) m_ended = true;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_STOPPED) return;
    ALint queued = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
    // The mode turns to stopped only after the last queued buffer has played, not when decoding
    // ends. If refilled buffers are queued instead, the source had run dry and needs a new start,
    // since queueing alone does not restart it.
    if (m_ended && queued == 0) {
      m_mode = Mode::Stopped;
    } else if (queued > 0) {
      alSourcePlay(m_source);
    }
  }
  void Run() {
    while (!m_quit) {
      Pass();
      // The sleep lies outside Pass and so outside the lock, which lets commands in between turns.
      std::this_thread::sleep_for(kPeriod);
    }
  }

  mpg123_handle* m_decoder;
  ALuint m_source = 0;
  ALuint m_buffers[kBufferCount] = {};
  ALsizei m_rate = 44100;
  ALenum m_format = AL_FORMAT_STEREO16;
  std::vector<unsigned char> m_block = std::vector<unsigned char>(kBlockBytes);
  std::mutex m_mutex;
  Mode m_mode = Mode::Stopped;
  bool m_repeat = false;
  // Set by Play and cleared by the feeding thread when it fills the queue.
  bool m_startPending = false;
  // The decoder has no more PCM, though queued buffers may still be playing.
  bool m_ended = false;
  std::atomic<bool> m_quit{false};
  std::thread m_thread;
};

// Keeps the open files by alias name. Verbs and names are matched exactly, case included, and
// destroying the layer closes every alias.
class CMpg123Mci final : public IMciLayer {
 public:
  CMpg123Mci() { mpg123_init(); }

  int Send(const char* command, char* answer, size_t answerBytes) override {
    if (answer && answerBytes > 0) answer[0] = '\0';
    const std::vector<std::string> w = MciCommand_Words(command);
    if (w.empty()) return kMciUnrecognised;
    // Tested before the verb, so opening the CD drive also answers kMciNoDevice.
    if (w.size() >= 2 && w[1] == "cdaudio") return kMciNoDevice;
    if (w[0] == "open") return Open(w);
    const auto found = w.size() >= 2 ? m_aliases.find(w[1]) : m_aliases.end();
    // "play" alone is unrecognised (261), while "play x" with no alias x open is a missing device
    // (263).
    if (found == m_aliases.end()) return w.size() >= 2 ? kMciNoDevice : kMciUnrecognised;
    return Act(w, found, answer, answerBytes);
  }

  std::string ErrorText(int code) override {
    switch (code) {
      case kMciNoDevice:
        return "The specified device is not open or is not recognized by MCI.";
      case kMciCannotOpen:
        return "Cannot find the specified file.";
      default:
        return "Unrecognized command.";
    }
  }

 private:
  using Aliases = std::map<std::string, std::unique_ptr<CMp3Alias>>;

  // open "<path>" type mpegvideo alias <name>
  int Open(const std::vector<std::string>& w) {
    if (w.size() != 6 || w[2] != "type" || w[3] != "mpegvideo" || w[4] != "alias") return kMciUnrecognised;
    // An alias name in use is refused rather than replaced, and without a current context the
    // source and buffers could not be made.
    if (m_aliases.count(w[5]) || !alcGetCurrentContext()) return kMciCannotOpen;
    mpg123_handle* const decoder = OpenDecoder(w[1].c_str());
    if (!decoder) return kMciCannotOpen;
    // The alias now owns the decoder and deletes it when closed.
    m_aliases[w[5]] = std::make_unique<CMp3Alias>(decoder);
    return 0;
  }

  int Act(const std::vector<std::string>& w, Aliases::iterator alias, char* answer, size_t answerBytes) {
    CMp3Alias& mp3 = *alias->second;
    const std::string& verb = w[0];
    // Accepted by word count alone and without effect on playback.
    if (verb == "set" && (w.size() == 5 || w.size() == 6)) return 0;  // time format, seek exactly
    if (verb == "play" && (w.size() == 2 || (w.size() == 3 && w[2] == "repeat"))) {
      mp3.Play(w.size() == 3);
      return 0;
    }
    if (verb == "pause" && w.size() == 2) {
      mp3.Pause();
      return 0;
    }
    if (verb == "stop" && w.size() == 2) {
      mp3.Stop();
      return 0;
    }
    if (verb == "seek" && w.size() == 4 && w[2] == "to" && w[3] == "start") {
      mp3.SeekToStart();
      return 0;
    }
    if (verb == "close" && w.size() == 2) {
      // Erasing destroys the alias and waits for its thread; mp3 and the iterator are invalid
      // afterwards.
      m_aliases.erase(alias);
      return 0;
    }
    if (verb == "setaudio" && w.size() == 5 && w[2] == "volume" && w[3] == "to") {
      // Text that is not a number reads as 0, which is silence.
      mp3.SetVolume(std::atoi(w[4].c_str()));
      return 0;
    }
    if (verb == "status" && w.size() == 3 && w[2] == "mode") {
      if (answer && answerBytes > 0) {
        // strncpy adds no zero when the text fills the space, so the last byte is set by hand:
        // "playing" in a 5-byte answer becomes "play".
        std::strncpy(answer, mp3.ModeText(), answerBytes - 1);
        answer[answerBytes - 1] = '\0';
      }
      return 0;
    }
    return kMciUnrecognised;
  }

  Aliases m_aliases;
};

}  // namespace

std::unique_ptr<IMciLayer> Mpg123Mci_Make() { return std::make_unique<CMpg123Mci>(); }

int64_t Mpg123Mci_DecodeFile(const char* path, int64_t maxBytes) {
  // The library is started here too, because no layer need have been made before.
  mpg123_init();
  mpg123_handle* const decoder = OpenDecoder(path);
  if (!decoder) return -1;
  std::vector<unsigned char> block(kBlockBytes);
  int64_t total = 0;
  // The limit is tested between blocks, so the total can pass it by part of a block: with maxBytes
  // 20000 a long file gives 32768.
  while (total < maxBytes) {
    const size_t filled = DecodeBlock(decoder, block, false);
    if (filled == 0) break;
    total += static_cast<int64_t>(filled);
  }
  mpg123_close(decoder);
  mpg123_delete(decoder);
  return total;
}
