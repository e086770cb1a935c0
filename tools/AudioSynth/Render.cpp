// The synthesiser. Everything is computed from the score alone, in a fixed order (the noise comes
// from a fixed-seed generator per voice), so a score always gives the same samples.
#include "tools/AudioSynth/Render.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AudioSynth {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Room after a loop's end for release and echo tails, which run on into its start (a sound
// with ends is cut at its length).
constexpr double kTailSeconds = 6;
// The shortest attack and fades: a level step of one sample would be a click.
constexpr double kMinAttackSeconds = 0.002;
constexpr double kEffectFadeSeconds = 0.004;
constexpr double kMusicFadeInSeconds = 0.02;
constexpr double kMusicFadeOutSeconds = 0.6;
// Slow changes (pitch bends, tremolo, filter sweeps) are worked out once per this many samples,
// 0.18 ms: far finer than the ear follows.
constexpr size_t kControlSamples = 8;

// Whole-length buffers hold single precision: a track's buffers are large, and on a busy machine
// first touching their pages costs more than the arithmetic; the notes themselves are computed
// in double precision.
using Buffer = LargeBuffer<float>;
using NoteBuffer = std::vector<double>;

size_t SecondsToSamples(const double seconds) { return static_cast<size_t>(std::llround(seconds * kSampleRate)); }

// A small, fast generator whose sequence is fixed by its seed.
class Noise {
 public:
  explicit Noise(const uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  double Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    return static_cast<double>(m_state >> 11) / static_cast<double>(1ULL << 52) - 1.0;
  }

 private:
  uint64_t m_state;
};

// The band-limiting correction for a step at phase 0 of a wave advancing dt a sample.
double PolyBlep(double phase, const double dt) {
  if (phase < dt) {
    phase /= dt;
    return phase + phase - phase * phase - 1.0;
  }
  if (phase > 1.0 - dt) {
    phase = (phase - 1.0) / dt;
    return phase * phase + phase + phase + 1.0;
  }
  return 0.0;
}

[[gnu::always_inline]] inline double Oscillator(const Instrument& instrument, const double phase, const double dt,
                                                Noise& noise) {
  switch (instrument.wave) {
    case Wave::Sine:
      return std::sin(kTwoPi * phase);
    case Wave::Triangle:
      return 4.0 * std::abs(phase - 0.5) - 1.0;
    case Wave::Saw:
      return 2.0 * phase - 1.0 - PolyBlep(phase, dt);
    case Wave::Square: {
      // phase + 1 - duty lies in [0, 2): taking 1 off is exact, as fmod would be.
      double shifted = phase + 1.0 - instrument.duty;
      if (shifted >= 1.0) shifted -= 1.0;
      return (phase < instrument.duty ? 1.0 : -1.0) + PolyBlep(phase, dt) - PolyBlep(shifted, dt);
    }
    case Wave::Noise:
    case Wave::Count:
      break;
  }
  return noise.Next();
}

double OnePoleCoefficient(const double hz) { return 1.0 - std::exp(-kTwoPi * hz / kSampleRate); }

// A note's level, sample by sample: a linear attack, an exponential fall towards the sustain
// level, and after the gate a squared fall to exactly zero over the release.
class Envelope {
 public:
  Envelope(const Instrument& instrument, const double gateSeconds)
      : m_instrument(instrument),
        m_attackSamples(std::max(instrument.attack, kMinAttackSeconds) * kSampleRate),
        m_gateSamples(gateSeconds * kSampleRate),
        m_releaseSamples(instrument.release * kSampleRate),
        m_fall(std::exp(-1.0 / (instrument.decay * kSampleRate))) {}

  double Next() {
    const double i = static_cast<double>(m_index++);
    if (i < m_gateSamples) {
      if (i < m_attackSamples) {
        m_held = i / m_attackSamples;
      } else {
        m_held = m_instrument.sustain + (1.0 - m_instrument.sustain) * m_decayShare;
        m_decayShare *= m_fall;
      }
      return m_held;
    }
    const double left = 1.0 - (i - m_gateSamples) / m_releaseSamples;
    return left <= 0 ? 0.0 : m_held * left * left;
  }

 private:
  const Instrument& m_instrument;
  const double m_attackSamples;
  const double m_gateSamples;
  const double m_releaseSamples;
  const double m_fall;
  size_t m_index = 0;
  double m_held = 0;
  double m_decayShare = 1;
};

// The filters of one note; a swept low-pass recomputes its coefficient every few samples.
class NoteFilter {
 public:
  explicit NoteFilter(const Instrument& instrument) : m_instrument(instrument) {}

  // along (the share of the note played) is read only at control points, every few samples.
  double Apply(double value, const double along, const size_t index) {
    if (m_instrument.lowpassHz > 0) {
      if (m_sweeps && index % kControlSamples == 0) {
        m_lowCoefficient =
            OnePoleCoefficient(m_instrument.lowpassHz * std::pow(m_endHz / m_instrument.lowpassHz, along));
      }
      m_low1 += m_lowCoefficient * (value - m_low1);
      m_low2 += m_lowCoefficient * (m_low1 - m_low2);
      value = m_low2;
    }
    if (m_instrument.highpassHz > 0) {
      m_highLow += m_highCoefficient * (value - m_highLow);
      value -= m_highLow;
    }
    return value;
  }

 private:
  const Instrument& m_instrument;
  const double m_highCoefficient = m_instrument.highpassHz > 0 ? OnePoleCoefficient(m_instrument.highpassHz) : 0;
  const double m_endHz = m_instrument.lowpassEndHz > 0 ? m_instrument.lowpassEndHz : m_instrument.lowpassHz;
  // A low-pass that does not sweep keeps the coefficient it starts with.
  const bool m_sweeps = m_endHz != m_instrument.lowpassHz;
  double m_lowCoefficient = m_instrument.lowpassHz > 0 ? OnePoleCoefficient(m_instrument.lowpassHz) : 0;
  double m_low1 = 0, m_low2 = 0, m_highLow = 0;
};

// The sample at which a note starts.
size_t NoteStart(const Note& note, const double secondsPerBeat) {
  return SecondsToSamples(note.startBeats * secondsPerBeat);
}

// Renders one note, its length with its release, handing each sample to emit(i, value) as it is
// made (i counted from the note's start), so nothing of it is stored.
template <typename Emit>
void RenderNote(const Instrument& instrument, const Note& note, const double secondsPerBeat, Noise& noise,
                Emit&& emit) {
  const double noteSeconds = note.lengthBeats * secondsPerBeat;
  const double gateSeconds = noteSeconds * instrument.gate;
  const size_t count = SecondsToSamples(gateSeconds + instrument.release);
  const double detune = std::pow(2.0, instrument.detuneCents / 1200.0);
  const double baseHz = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
  const bool bends = instrument.slide != 0 || instrument.vibratoDepth != 0;
  const double level = note.velocity * instrument.gain;
  Envelope envelope(instrument, gateSeconds);
  NoteFilter filter(instrument);
  double phase = 0, phase2 = 0.25;
  double dt = std::min(baseHz / kSampleRate, 0.5);
  double tremolo = 1.0;
  double along = 0;
  for (size_t i = 0; i < count; ++i) {
    // Pitch bends, tremolo and filter sweeps move slowly: they are worked out every few samples.
    if (i % kControlSamples == 0) {
      const double t = static_cast<double>(i) / kSampleRate;
      along = std::min(t / noteSeconds, 1.0);
      if (bends) {
        const double vibrato = instrument.vibratoDepth * std::sin(kTwoPi * instrument.vibratoHz * t);
        dt = std::min(baseHz * std::exp2((instrument.slide * along + vibrato) / 12.0) / kSampleRate, 0.5);
      }
      if (instrument.tremoloDepth > 0) {
        tremolo = 1.0 - instrument.tremoloDepth * (0.5 - 0.5 * std::cos(kTwoPi * instrument.tremoloHz * t));
      }
    }
    double value = Oscillator(instrument, phase, dt, noise);
    if (instrument.detuneCents != 0) {
      value = 0.5 * (value + Oscillator(instrument, phase2, dt * detune, noise));
      phase2 += dt * detune;
      if (phase2 >= 1.0) phase2 -= 1.0;
    }
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    value = filter.Apply(value, along, i);
    emit(i, value * tremolo * envelope.Next() * level);
  }
}

// The channels as separate buffers, before the echo: each note of each voice added in, panned
// (constant power, the centre at full level in both channels), and its echo share sent on.
std::vector<Buffer> MixVoices(const Sound& sound, const int channels, const size_t frames, Buffer& echoSend) {
  std::vector<Buffer> mix;
  mix.reserve(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) mix.emplace_back(frames, 0.0f);
  for (size_t v = 0; v < sound.voices.size(); ++v) {
    const Voice& voice = sound.voices[v];
    const double angle = (voice.pan + 1.0) * std::numbers::pi / 4.0;
    const double gains[2] = {voice.gain * (channels == 1 ? 1.0 : std::numbers::sqrt2 * std::cos(angle)),
                             voice.gain * std::numbers::sqrt2 * std::sin(angle)};
    const double echo = voice.gain * voice.echo;
    Noise noise(v + 1);
    for (const Note& note : voice.notes) {
      // A note running past the end is still rendered whole: the voice's noise runs on into
      // its next note.
      const size_t first = NoteStart(note, sound.SecondsPerBeat());
      float* const left = mix[0].data();
      float* const right = channels > 1 ? mix[1].data() : nullptr;
      RenderNote(*voice.instrument, note, sound.SecondsPerBeat(), noise, [&](const size_t i, const double value) {
        const size_t at = first + i;
        if (at >= frames) return;
        left[at] += static_cast<float>(value * gains[0]);
        if (right) right[at] += static_cast<float>(value * gains[1]);
        if (echo > 0) echoSend[at] += static_cast<float>(value * echo);
      });
    }
  }
  return mix;
}

// A feedback echo; in stereo its repeats alternate between the channels. Two rings of one delay
// each hold the repeats still to come.
void AddEcho(const Sound& sound, const Buffer& send, std::vector<Buffer>& mix) {
  if (sound.echoSeconds <= 0) return;
  const size_t delay = SecondsToSamples(sound.echoSeconds);
  NoteBuffer first(delay, 0.0), second(delay, 0.0);
  for (size_t i = 0; i < send.size(); ++i) {
    const size_t slot = i % delay;
    const double delayedSend = i >= delay ? send[i - delay] : 0.0;
    const double nextFirst = delayedSend + sound.echoFeedback * second[slot];
    const double nextSecond = sound.echoFeedback * first[slot];
    first[slot] = nextFirst;
    second[slot] = nextSecond;
    if (mix.size() == 1) {
      mix[0][i] += static_cast<float>(nextFirst + nextSecond);
    } else {
      mix[0][i] += static_cast<float>(nextFirst);
      mix[1][i] += static_cast<float>(nextSecond);
    }
  }
}

// Drains a channel's offset with a gentle high-pass, which keeps silences at zero (subtracting
// a mean would lift them off it). A loop is filtered twice round and keeps the second round, so
// the filter has settled into the loop's own cycle and the join stays as smooth as the rest.
class OffsetDrain {
 public:
  void Run(Buffer& channel) {
    for (float& value : channel) {
      const double out = value - m_previousIn + m_keep * m_previousOut;
      m_previousIn = value;
      m_previousOut = out;
      value = static_cast<float>(out);
    }
  }
  void RunRound(Buffer& channel) {
    Buffer firstRound = channel;
    Run(firstRound);
    Run(channel);
  }

 private:
  static constexpr double kCutoffHz = 12;  // below anything the instruments play
  const double m_keep = std::exp(-kTwoPi * kCutoffHz / kSampleRate);
  double m_previousIn = 0;
  double m_previousOut = 0;
};

// A loop: what rings past the end is added at the start, so the end runs on into the start.
void FoldLoop(Buffer& channel, const size_t length) {
  for (size_t i = length; i < channel.size(); ++i) channel[i % length] += channel[i];
  channel.resize(length);
  OffsetDrain().RunRound(channel);
}

// The fade-in and fade-out level of sample i of a sound of length samples.
double FadeLevel(const size_t i, const size_t length, const size_t fadeIn, const size_t fadeOut) {
  double level = 1.0;
  if (i < fadeIn) level = static_cast<double>(i) / static_cast<double>(fadeIn);
  const size_t fromEnd = length - 1 - i;
  if (fromEnd < fadeOut) {
    const double share = static_cast<double>(fromEnd) / static_cast<double>(fadeOut);
    level = std::min(level, share * share);
  }
  return level;
}

// An effect: cut at its length and faded in and out, with the offset taken out under the fades
// so that the whole sound averages zero and both ends stay at exactly zero.
void FadeEffect(Buffer& channel, const size_t length, const size_t fade) {
  channel.resize(length);
  double weighted = 0, weights = 0;
  for (size_t i = 0; i < length; ++i) {
    const double level = FadeLevel(i, length, fade, fade);
    weighted += channel[i] * level;
    weights += level;
  }
  const double mean = weights > 0 ? weighted / weights : 0;
  for (size_t i = 0; i < length; ++i) {
    channel[i] = static_cast<float>((channel[i] - mean) * FadeLevel(i, length, fade, fade));
  }
}

// A track: its offset drained, then cut at its length and faded in and out.
void FadeTrack(Buffer& channel, const size_t length) {
  OffsetDrain().Run(channel);
  channel.resize(length);
  const size_t fadeIn = SecondsToSamples(kMusicFadeInSeconds);
  const size_t fadeOut = SecondsToSamples(kMusicFadeOutSeconds);
  for (size_t i = 0; i < length; ++i) {
    channel[i] = static_cast<float>(channel[i] * FadeLevel(i, length, fadeIn, fadeOut));
  }
}

Samples Quantize(std::vector<Buffer> mix, const double peakDb) {
  double peak = 0;
  for (const Buffer& channel : mix) {
    for (const float value : channel) peak = std::max(peak, std::abs(static_cast<double>(value)));
  }
  if (peak <= 0) throw SourceError("the sound is silent");
  Samples samples;
  samples.channels = static_cast<int>(mix.size());
  samples.scale = std::pow(10.0, peakDb / 20.0) * 32767.0 / peak;
  samples.mix = std::move(mix);
  return samples;
}

}  // namespace

Samples Render(const Sound& sound) {
  const int channels = sound.kind == SoundKind::Music ? 2 : 1;
  const size_t length = SecondsToSamples(sound.lengthSeconds);
  const size_t frames = length + (sound.loops ? SecondsToSamples(kTailSeconds) : 0);
  Buffer echoSend(frames, 0.0f);
  std::vector<Buffer> mix = MixVoices(sound, channels, frames, echoSend);
  AddEcho(sound, echoSend, mix);
  for (Buffer& channel : mix) {
    if (sound.loops) {
      FoldLoop(channel, length);
    } else if (sound.kind == SoundKind::Music) {
      FadeTrack(channel, length);
    } else {
      FadeEffect(channel, length, SecondsToSamples(kEffectFadeSeconds));
    }
  }
  return Quantize(std::move(mix), sound.peakDb);
}

}  // namespace AudioSynth
