/*
 * Wraps Tremor's decoder behind COggStream, with one set of calls for files on disk and images in
 * memory. Open picks the source from the sound's streamed flag; for an image, the Memory callbacks
 * stand in for file access and move a cursor over the bytes. A stream must be open before it is
 * read or seeked, and an image must outlive the stream because its bytes are not copied.
 */
#include "Files/Sound/Audio_OggStream.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/SoundAsset.h"

namespace {

// A read cursor over an in-memory Ogg image, for the decoder's callbacks.
struct MemoryStream {
  const uint8_t* image = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};

size_t MemoryRead(void* destination, size_t size, size_t count, void* source) {
  MemoryStream& stream = *static_cast<MemoryStream*>(source);
  // Clamped to what is left; the 0 returned at the end of the image is what the decoder takes as
  // end of file.
  const int64_t n = std::min(stream.size - stream.position, static_cast<int64_t>(size * count));
  if (n <= 0) return 0;
  std::memcpy(destination, stream.image + stream.position, static_cast<size_t>(n));
  stream.position += n;
  return static_cast<size_t>(n);
}

int MemorySeek(void* source, ogg_int64_t offset, int origin) {
  MemoryStream& stream = *static_cast<MemoryStream*>(source);
  int64_t position = 0;
  switch (origin) {
    case SEEK_SET:
      position = offset;
      break;
    case SEEK_CUR:
      position = stream.position + offset;
      break;
    case SEEK_END:
      position = stream.size - offset;
      break;
    default:
      return -1;
  }
  // A target outside the image parks the cursor at its end, so a read after the failed seek
  // returns nothing.
  if (position > stream.size || position < 0) {
    stream.position = stream.size;
    return -1;
  }
  stream.position = position;
  return 0;
}

// The image belongs to the sound, so there is nothing to close.
int MemoryClose(void* /*source*/) { return 0; }

long MemoryTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->position); }

constexpr ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, MemoryClose, MemoryTell};

// With text given, the value is ignored and the format needs a %s; otherwise it needs a %lld.
std::string Format(const char* format, long long value, const char* text = nullptr) {
  char line[1280];
  if (text) {
    std::snprintf(line, sizeof line, format, text);
  } else {
    std::snprintf(line, sizeof line, format, value);
  }
  return line;
}

}  // namespace

struct COggStream::Impl {
  OggVorbis_File file{};
  // The decoder keeps this member's address, which stays put because Impl lives on the heap.
  MemoryStream memory;
  vorbis_info* info = nullptr;
};

COggStream::COggStream() : m_impl(std::make_unique<Impl>()) {}
COggStream::~COggStream() { Close(); }

bool COggStream::Open(const CSoundAsset& sound, std::string* error) {
  Close();
  m_lastOpenCode = 0;
  if (sound.streamed) {
    FILE* const file = std::fopen(sound.resolvedPath.c_str(), "rb");
    if (!file) {
      *error = Format("Could not open Ogg file %s\n", 0, sound.resolvedPath.c_str());
      return false;
    }
    const int opened = ov_open(file, &m_impl->file, nullptr, 0);
    if (opened != 0) {
      // After a failed ov_open the file still belongs to the caller; after a successful one
      // ov_clear closes it.
      std::fclose(file);
      m_lastOpenCode = opened;
      *error = Format("ov_open error %lld\n", opened);
      return false;
    }
  } else {
    m_impl->memory = {sound.oggData, sound.oggSize, 0};
    const int opened = ov_open_callbacks(&m_impl->memory, &m_impl->file, nullptr, 0, kMemoryCallbacks);
    if (opened != 0) {
      m_lastOpenCode = opened;
      *error = Format("ov_open_callbacks error %lld\n", opened);
      return false;
    }
  }
  // Set before the layout check, as Close does nothing while it is false.
  m_open = true;
  m_impl->info = ov_info(&m_impl->file, -1);
  if (!m_impl->info || Ogg_AlFormat(m_impl->info->channels) == 0) {
    *error = Format("AUDIO: [%s] the stream's channel layout cannot be played\n", 0, sound.fileName.c_str());
    Close();
    return false;
  }
  return true;
}

void COggStream::Close() {
  if (!m_open) return;
  ov_clear(&m_impl->file);
  m_impl->info = nullptr;
  m_open = false;
}

long COggStream::Read(char* destination, int bytes) {
  int section = 0;
  // Tremor delivers 16-bit samples and may return fewer bytes than asked; 0 is the end and a
  // negative value an error.
  return ov_read(&m_impl->file, destination, bytes, &section);
}

int COggStream::RawSeek(int64_t position) { return ov_raw_seek(&m_impl->file, position); }
int COggStream::TimeSeek(int64_t milliseconds) { return ov_time_seek(&m_impl->file, milliseconds); }
int64_t COggStream::PcmTell() { return ov_pcm_tell(&m_impl->file); }
int COggStream::PcmSeek(int64_t frame) { return ov_pcm_seek(&m_impl->file, frame); }
int COggStream::Channels() const { return m_impl->info ? m_impl->info->channels : 0; }
long COggStream::Rate() const { return m_impl->info ? m_impl->info->rate : 0; }
int COggStream::AlFormat() const { return Ogg_AlFormat(Channels()); }

int64_t COggStream::TotalSamples() {
  const ogg_int64_t total = ov_pcm_total(&m_impl->file, -1);
  // A negative total is an error code and becomes 0, which DecompressOgg refuses and Ogg_GetLength
  // turns into a length of 0.
  return total > 0 ? total : 0;
}
