#pragma once
// One open Ogg Vorbis stream over Tremor: a streamed sound's file or a compressed sound's
// in-memory image, read as 16-bit PCM in the stream's own channel layout. Owned by one thread
// at a time.
#include <cstdint>
#include <memory>
#include <string>

class CSoundAsset;

class COggStream {
 public:
  COggStream();
  ~COggStream();
  COggStream(const COggStream&) = delete;
  COggStream& operator=(const COggStream&) = delete;

  // Opens the sound's stream: its resolved path when streamed, else its Ogg image. False with
  // the message (a runner-log line) in *error when it does not open or has a channel count that
  // OpenAL cannot play (3, 5, more than 8).
  bool Open(const CSoundAsset& sound, std::string* error);
  void Close();
  bool IsOpen() const { return m_open; }
  // The decoder's code of the last open that it refused; 0 otherwise.
  int LastOpenCode() const { return m_lastOpenCode; }

  // Up to `bytes` bytes of PCM; 0 at the end, negative for a decoder error.
  long Read(char* destination, int bytes);
  int RawSeek(int64_t position);
  int TimeSeek(int64_t milliseconds);
  // The position in PCM frames, and a seek to one.
  int64_t PcmTell();
  int PcmSeek(int64_t frame);
  int Channels() const;
  long Rate() const;
  int AlFormat() const;
  // Total PCM frames; 0 when the decoder does not know.
  int64_t TotalSamples();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  bool m_open = false;
  int m_lastOpenCode = 0;
};
