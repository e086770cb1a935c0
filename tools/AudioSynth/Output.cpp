// WAV images are written here byte by byte (little-endian whatever the machine); Ogg goes
// through oggenc, fed the WAV image on its standard input.
#include "tools/AudioSynth/Output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

extern char** environ;

namespace AudioSynth {
namespace {

// The encoder's quality setting: about 110 kbit/s in stereo, clean for these mixes.
constexpr const char* kOggQuality = "4";
// The most an unprivileged process may ask for by default (/proc/sys/fs/pipe-max-size).
constexpr int kPipeBytes = 1 << 20;

void PutU32(std::string& out, const uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutU16(std::string& out, const uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

// Writes everything to a pipe; false when the reader has gone.
bool WriteAll(const int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

std::string ExitText(const int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Writes the samples to a pipe as a WAV image, a slice at a time; false when the reader has gone.
bool FeedWav(const int fd, const Samples& samples) {
  constexpr size_t kSliceSamples = 1 << 17;
  if (!WriteAll(fd, WavHeader(samples))) return false;
  for (size_t first = 0; first < samples.Count(); first += kSliceSamples) {
    const size_t count = std::min(kSliceSamples, samples.Count() - first);
    if (!WriteAll(fd, WavData(samples, first, count))) return false;
  }
  return true;
}

// Runs oggenc on the samples; throws with the reason when it cannot start or fails.
void RunEncoder(const Samples& samples, const std::string& name, const std::string& partPath) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) throw OutputError(std::string("cannot make a pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  const std::string serial = std::to_string(OggSerial(name));
  const char* const arguments[] = {"oggenc",   "--quiet",        "--serial", serial.c_str(), "--quality", kOggQuality,
                                   "--output", partPath.c_str(), "-",        nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "oggenc", &actions, nullptr, const_cast<char* const*>(arguments), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[0]);
  // A larger pipe lets the encoder take a slice in fewer turns (only advice: the default works).
  ::fcntl(pipeEnds[1], F_SETPIPE_SZ, kPipeBytes);
  if (spawned != 0) {
    ::close(pipeEnds[1]);
    throw OutputError(std::string("cannot start oggenc (is vorbis-tools installed?): ") + std::strerror(spawned));
  }
  // A failing encoder closes its input early; the write then fails instead of killing us.
  std::signal(SIGPIPE, SIG_IGN);
  const bool fed = FeedWav(pipeEnds[1], samples);
  ::close(pipeEnds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw OutputError("oggenc failed (" + ExitText(status) + ")");
  if (!fed) throw OutputError("oggenc stopped reading its input");
}

}  // namespace

std::string WavHeader(const Samples& samples) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.Count() * 2);
  const uint16_t channels = static_cast<uint16_t>(samples.channels);
  std::string out;
  out += "RIFF";
  PutU32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, channels);
  PutU32(out, kSampleRate);
  PutU32(out, kSampleRate * channels * 2u);
  PutU16(out, static_cast<uint16_t>(channels * 2));
  PutU16(out, 16);
  out += "data";
  PutU32(out, dataBytes);
  return out;
}

std::string WavData(const Samples& samples, const size_t first, const size_t count) {
  std::string out(count * 2, '\0');
  const size_t channels = samples.mix.size();
  size_t frame = first / channels, channel = first % channels;
  for (size_t i = 0; i < count; ++i) {
    const auto value = static_cast<uint16_t>(samples.Value(frame, channel));
    if (++channel == channels) channel = 0, ++frame;
    out[2 * i] = static_cast<char>(value & 0xFF);
    out[2 * i + 1] = static_cast<char>(value >> 8);
  }
  return out;
}

std::string WavImage(const Samples& samples) { return WavHeader(samples) + WavData(samples, 0, samples.Count()); }

int OggSerial(const std::string& name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return static_cast<int>(hash & 0x7FFFFFFF);
}

void WriteOgg(const Samples& samples, const std::string& name, const std::string& path) {
  const std::string partPath = path + ".part";
  try {
    RunEncoder(samples, name, partPath);
  } catch (...) {
    std::remove(partPath.c_str());
    throw;
  }
  if (std::rename(partPath.c_str(), path.c_str()) != 0) {
    std::remove(partPath.c_str());
    throw OutputError("cannot put " + path + " in place: " + std::strerror(errno));
  }
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string partPath = path + ".part";
  {
    std::ofstream out(partPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::remove(partPath.c_str());
      throw OutputError("cannot write " + partPath);
    }
  }
  if (std::rename(partPath.c_str(), path.c_str()) != 0) {
    std::remove(partPath.c_str());
    throw OutputError("cannot put " + path + " in place: " + std::strerror(errno));
  }
}

}  // namespace AudioSynth
