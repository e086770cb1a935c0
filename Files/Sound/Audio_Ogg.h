#pragma once
// Ogg Vorbis decoding for the audio system: whole in-memory images decoded once into an OpenAL
// buffer (kind 103 sounds), and the length and rate of an Ogg sound. Decoding goes through
// Tremor's file interface, from a file or from the sound's in-memory image.
#include <cstdint>
#include <memory>
#include <vector>

class CSoundAsset;

// Decoded images above this size are refused: 1 GiB of PCM is an hour and a half of 44.1 kHz
// stereo, far beyond any sound that is decoded whole.
constexpr int64_t kOggMaxDecodedBytes = int64_t{1} << 30;

// The OpenAL format of 16-bit PCM with that many channels: mono, stereo, and OpenAL Soft's
// multichannel layouts for 4, 6, 7 and 8; 0 for 3, 5 and anything else.
int Ogg_AlFormat(int channels);

// Decodes the sound's in-memory Ogg image whole into a new OpenAL buffer (16-bit in the stream's own
// channel layout and rate); 0 when there is no image, it does not decode, or it is too large (after
// its log line). Any thread (OpenAL serialises buffer calls).
uint32_t DecompressOgg(CSoundAsset& sound);

class CAudioVoice;

// Bytes of 16-bit PCM decoded per block; a channel keeps two blocks queued on its source.
constexpr int kOggBlockBytes = 16384;

// The part of a channel the main thread reads for a track position.
struct OggChannelPosition {
  int32_t blocksPlayed = 0;
  float startOffset = 0.0f;
  int32_t channels = 0;  // of the open stream; 0 when none
};

// Lays the four players over a pool of `sources` sources (source i: player i mod 4, channel
// i div 4); players start on first use. `synchronous`: no threads; Ogg_RunPlayers does each
// player's pass on the calling thread (the silent device, whose runs repeat step for step).
void Ogg_Init(int sources, bool synchronous);
// Stops and frees every player (and the sync groups).
void Ogg_Free();
// Requests a play of the sound on the pool source; the channel index, or -1 when a streamed
// sound's file was never found or its player could not start.
int Ogg_PlaySound(int source, CSoundAsset& sound, bool loop, float startOffset, int32_t listenerMask);
void Ogg_Stop(int source);
void Ogg_Pause(int source);
void Ogg_Resume(int source);
void Ogg_SetTrackPos(int source, float position);
// False when no started player serves the source.
bool Ogg_ChannelPosition(int source, OggChannelPosition* out);
// Fills the sound's length, rate, channels and total samples from its stream.
void Ogg_GetLength(CSoundAsset& sound);
// The main thread's part of the tick: player messages, voices whose stream ended, streams
// marked for deletion that nothing plays any more.
void Ogg_Tick(const std::vector<std::unique_ptr<CAudioVoice>>& voices);
// Synchronous players only: runs every started player's pass (requests, refills) to completion.
void Ogg_RunPlayers();
// Synchronous players only: refills every open channel's played blocks, and nothing else (the
// requests, ends and restarts wait for the next pass); the silent device calls it between the
// slices of a step.
void Ogg_RefillPlayers();
