#pragma once
// The text sources of the game's sounds: instruments (how a note sounds) and scores (which notes
// play when, on which instrument), read into plain records for the renderer. Every reading
// failure throws SourceError naming the file and line.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace AudioSynth {

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Wave { Sine, Triangle, Square, Saw, Noise, Count };

// How one note sounds. Times are seconds, frequencies hertz, pitches semitones.
struct Instrument {
  std::string name;
  Wave wave = Wave::Sine;
  double duty = 0.5;      // square waves: the high part of each period, 0.05 to 0.95
  double attack = 0.005;  // rise to full level
  double decay = 0.1;     // the time constant of the fall towards the sustain level
  double sustain = 0.7;   // the held level, 0 to 1
  double release = 0.05;  // the fall to silence after the note's gate closes
  double gate = 0.95;     // the share of a note's length before its release starts
  double slide = 0;       // pitch change over the note's length
  double vibratoHz = 0;
  double vibratoDepth = 0;  // semitones
  double tremoloHz = 0;
  double tremoloDepth = 0;  // 0 to 1: how far the level dips at each tremolo trough
  double lowpassHz = 0;     // 0: no low-pass
  double lowpassEndHz = 0;  // the low-pass cutoff at the note's end (0: the same as its start)
  double highpassHz = 0;    // 0: no high-pass
  double detuneCents = 0;   // a second oscillator this far above, for a chorus
  double gain = 1;
};

// One note of a voice; a chord is several notes with the same start.
struct Note {
  double startBeats = 0;
  double lengthBeats = 0;
  double midi = 60;  // the pitch as a MIDI note number
  double velocity = 1;
};

struct Voice {
  const Instrument* instrument = nullptr;
  int sourceLine = 0;  // the line of the score that starts it
  double gain = 1;
  double pan = 0;   // -1 left to 1 right (music only)
  double echo = 0;  // the share sent to the sound's echo
  std::vector<Note> notes;
};

enum class SoundKind { Effect, Music };

struct Sound {
  std::string name;
  SoundKind kind = SoundKind::Effect;
  std::string sourcePath;
  double lengthSeconds = 0;
  double tempo = 120;  // quarter notes a minute
  double peakDb = -3;  // the loudest sample after normalising, dB below full scale
  bool loops = false;  // rendered so that its end runs on into its start
  double echoSeconds = 0;
  double echoFeedback = 0;
  std::vector<Voice> voices;

  double SecondsPerBeat() const { return 60.0 / tempo; }
};

using Instruments = std::map<std::string, Instrument>;

Instruments ReadInstruments(const std::string& path);
// The sound described by the score file at path; its voices point into instruments.
Sound ReadSound(const std::string& path, const Instruments& instruments);

}  // namespace AudioSynth
