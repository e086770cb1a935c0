// Reads instrument lists and scores. A logical line is one line of text plus the lines below it
// that start with white space, so long note lists can wrap; a word starting with '#' starts a
// comment.
#include "tools/AudioSynth/Score.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace AudioSynth {
namespace {

// The line travels with the word, so an error in a wrapped note list names the physical line the
// word stands on, not the line where the list began.
struct Token {
  std::string text;
  int line = 0;
};

struct LogicalLine {
  int line = 0;
  std::vector<Token> words;
};

// Where a comment starts: a '#' that begins a word ("f#4" is a note, not a comment).
size_t CommentStart(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast matters because std::isspace is undefined for a negative char, which a byte above
    // 127 can be.
    if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) return i;
  }
  return std::string::npos;
}

// The file, its lines, and the error naming one of them.
class SourceFile {
 public:
  explicit SourceFile(std::string path) : m_path(std::move(path)) {}

  // Declared noreturn because callers rely on it: WaveNamed and HeadAndNotes end in a call to Fail
  // with no return after it, and other code carries on below a failed check as if the value were
  // good.
  [[noreturn]] void Fail(const int line, const std::string& message) const {
    throw SourceError(m_path + ":" + std::to_string(line) + ": " + message);
  }

  // Splits the text into words and joins wrapped lines. Lines with nothing but blanks or a comment
  // are skipped before the continuation test, so an indented line joins the last line that had
  // words, even across a blank one.
  std::vector<LogicalLine> Lines() const {
    std::ifstream in(m_path);
    if (!in) throw SourceError(m_path + ": cannot be read");
    std::vector<LogicalLine> lines;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      const std::string content = text.substr(0, CommentStart(text));
      std::istringstream words(content);
      std::string word;
      std::vector<Token> tokens;
      while (words >> word) tokens.push_back({word, number});
      if (tokens.empty()) continue;
      // Reading text[0] needs a line that isn't empty, which the check for no tokens above has
      // already ensured.
      const bool continues = std::isspace(static_cast<unsigned char>(text[0])) != 0;
      if (continues) {
        if (lines.empty()) Fail(number, "a continued line with nothing above it");
        lines.back().words.insert(lines.back().words.end(), tokens.begin(), tokens.end());
      } else {
        lines.push_back({number, tokens});
      }
    }
    return lines;
  }

  // Reads the whole word as one number within low to high, both ends included, or throws.
  double Number(const Token& token, const double low, const double high) const {
    char* end = nullptr;
    const double value = std::strtod(token.text.c_str(), &end);
    // The test of *end refuses trailing characters, so "12x" fails instead of reading as 12. The
    // finite test is needed because strtod accepts "nan" and "inf", and a NaN would pass the range
    // check below, both comparisons being false.
    if (token.text.empty() || *end != '\0' || !std::isfinite(value)) {
      Fail(token.line, "\"" + token.text + "\" is not a number");
    }
    if (value < low || value > high) {
      std::ostringstream range;
      range << "\"" << token.text << "\" is outside " << low << " to " << high;
      Fail(token.line, range.str());
    }
    return value;
  }

 private:
  std::string m_path;
};

// "key=value" split at the '='; a word without one fails.
std::pair<std::string, Token> KeyValue(const SourceFile& file, const Token& word) {
  const size_t equals = word.text.find('=');
  if (equals == std::string::npos) file.Fail(word.line, "\"" + word.text + "\" is not key=value");
  return {word.text.substr(0, equals), Token{word.text.substr(equals + 1), word.line}};
}

// "rate:depth" as two numbers.
std::pair<double, double> RateDepth(const SourceFile& file, const Token& value) {
  // The depth limit of 24 is shared by vibrato, in semitones, and tremolo, a share of the level;
  // SetInstrumentKey therefore checks the tremolo's tighter limit itself.
  const size_t colon = value.text.find(':');
  if (colon == std::string::npos) file.Fail(value.line, "\"" + value.text + "\" is not rate:depth");
  return {file.Number({value.text.substr(0, colon), value.line}, 0, 200),
          file.Number({value.text.substr(colon + 1), value.line}, 0, 24)};
}

Wave WaveNamed(const SourceFile& file, const Token& value) {
  static const char* const kNames[] = {"sine", "triangle", "square", "saw", "noise"};
  // The names stand in the order of the Wave enumerators, since the index found is cast straight
  // to a Wave. The assertion catches a wave added without a name, but not two names swapped.
  static_assert(std::size(kNames) == static_cast<size_t>(Wave::Count));
  for (size_t i = 0; i < std::size(kNames); ++i) {
    if (value.text == kNames[i]) return static_cast<Wave>(i);
  }
  file.Fail(value.line, "unknown wave \"" + value.text + "\"");
}

// The instrument settings that are one number, with the range each accepts.
struct NumberSetting {
  const char* key;
  double Instrument::*field;
  double low;
  double high;
};

constexpr double kMaxSeconds = 30;
constexpr double kMaxHz = 20000;
// A new one-number setting needs just a row here. The filters' "off" value of 0 lies below their
// range, so an instrument goes without a filter by leaving the key out.
constexpr NumberSetting kNumberSettings[] = {
    {"duty", &Instrument::duty, 0.05, 0.95},
    {"attack", &Instrument::attack, 0, kMaxSeconds},
    {"decay", &Instrument::decay, 0.001, kMaxSeconds},
    {"sustain", &Instrument::sustain, 0, 1},
    {"release", &Instrument::release, 0.001, kMaxSeconds},
    {"gate", &Instrument::gate, 0.01, 1},
    {"slide", &Instrument::slide, -96, 96},
    {"lowpass", &Instrument::lowpassHz, 10, kMaxHz},
    {"lowpass_end", &Instrument::lowpassEndHz, 10, kMaxHz},
    {"highpass", &Instrument::highpassHz, 10, kMaxHz},
    {"detune", &Instrument::detuneCents, -100, 100},
    {"gain", &Instrument::gain, 0, 4},
};

void SetInstrumentKey(const SourceFile& file, Instrument& instrument, const std::string& key, const Token& value) {
  // The table is tried first; the keys after it need parsing of their own. A key given twice keeps
  // its last value.
  for (const NumberSetting& setting : kNumberSettings) {
    if (key == setting.key) {
      instrument.*setting.field = file.Number(value, setting.low, setting.high);
      return;
    }
  }
  if (key == "wave") {
    instrument.wave = WaveNamed(file, value);
  } else if (key == "vibrato") {
    std::tie(instrument.vibratoHz, instrument.vibratoDepth) = RateDepth(file, value);
  } else if (key == "tremolo") {
    std::tie(instrument.tremoloHz, instrument.tremoloDepth) = RateDepth(file, value);
    if (instrument.tremoloDepth > 1) file.Fail(value.line, "a tremolo deeper than 1");
  } else {
    file.Fail(value.line, "unknown instrument setting \"" + key + "\"");
  }
}

// The words of a "voice" or "pattern" line: those before the one ending in ':' are its head,
// the rest its notes.
std::pair<std::vector<Token>, std::vector<Token>> HeadAndNotes(const SourceFile& file, const LogicalLine& line) {
  std::vector<Token> head;
  // Starts at 1 to pass over the directive itself. For "voice lead gain=0.5: c4 e4" the head is
  // "lead" and "gain=0.5", and the notes are "c4" and "e4".
  for (size_t i = 1; i < line.words.size(); ++i) {
    Token word = line.words[i];
    if (word.text.back() == ':') {
      word.text.pop_back();
      // A ':' standing alone ends the head without adding an empty word to it.
      if (!word.text.empty()) head.push_back(word);
      return {head, std::vector<Token>(line.words.begin() + static_cast<long>(i) + 1, line.words.end())};
    }
    head.push_back(word);
  }
  file.Fail(line.line, "\"" + line.words[0].text + "\" needs a ':' before its notes");
}

// Where a voice's notes have got to while its tokens are read.
struct Cursor {
  double beats = 0;
  // Length and velocity hold until a token changes them: in "c4/8 e4 g4/4" the e4 is an eighth
  // too. One cursor runs through a voice and the patterns it uses, so a change made inside a
  // pattern is still in force after it.
  double lengthBeats = 1;
  double velocity = 1;
};

// Reads one score, holding what must last between its lines: the patterns met so far and the
// length as written. Both references must outlive the reader, and a fresh reader is needed for
// each score so that neither carries over.
class ScoreReader {
 public:
  ScoreReader(const SourceFile& file, const Instruments& instruments) : m_file(file), m_instruments(instruments) {}

  void Read(const std::vector<LogicalLine>& lines, Sound& sound) {
    for (const LogicalLine& line : lines) ReadLine(line, sound);
    if (sound.name.empty()) m_file.Fail(1, "no \"sound\" line");
    if (sound.lengthSeconds <= 0) m_file.Fail(1, "no \"length\" line");
    if (sound.voices.empty()) m_file.Fail(1, "no voice");
    // A loop is excused because its notes may ring past the end, where the renderer runs the tail
    // on into the start.
    if (!sound.loops) CheckNotesFit(sound);
  }

 private:
  void ReadLine(const LogicalLine& line, Sound& sound) {
    const std::string& directive = line.words[0].text;
    const auto argument = [&](const size_t index) -> const Token& {
      if (index >= line.words.size()) m_file.Fail(line.line, "\"" + directive + "\" is missing a value");
      return line.words[index];
    };
    if (directive == "sound") {
      sound.name = argument(1).text;
      const std::string& kind = argument(2).text;
      if (kind != "effect" && kind != "music") m_file.Fail(line.line, "the kind is \"effect\" or \"music\"");
      sound.kind = kind == "music" ? SoundKind::Music : SoundKind::Effect;
    } else if (directive == "length") {
      m_lengthValue = m_file.Number(argument(1), 0.01, 600);
      // The length is kept as written, not just in seconds, so that a later tempo line can work it
      // out again.
      m_lengthUnit = line.words.size() > 2 ? argument(2) : Token{"s", line.line};
      UpdateLength(sound);
    } else if (directive == "tempo") {
      sound.tempo = m_file.Number(argument(1), 20, 2000);
      UpdateLength(sound);
    } else if (directive == "peak") {
      // Headroom of at least 1 dB keeps every sample clear of clipping after encoding.
      sound.peakDb = m_file.Number(argument(1), -60, -1);
    } else if (directive == "loop") {
      sound.loops = true;
    } else if (directive == "echo") {
      sound.echoSeconds = m_file.Number(argument(1), 0.01, 2);
      sound.echoFeedback = m_file.Number(argument(2), 0, 0.9);
    } else if (directive == "pattern") {
      const auto [head, notes] = HeadAndNotes(m_file, line);
      if (head.size() != 1) m_file.Fail(line.line, "a pattern line is \"pattern <name>: <notes>\"");
      // The words are stored unread, so a mistake in them shows when a voice uses the pattern. A
      // pattern must stand above the voices that use it; a second one of the same name replaces
      // the first for the voices below.
      m_patterns[head[0].text] = notes;
    } else if (directive == "voice") {
      sound.voices.push_back(ReadVoice(line));
    } else {
      m_file.Fail(line.line, "unknown line \"" + directive + "\"");
    }
  }

  // Called after both length and tempo lines, so their order doesn't matter. "length 8 bars" is 32
  // beats: 16 seconds at the default tempo of 120, and 12 once a tempo of 160 is read.
  void UpdateLength(Sound& sound) const {
    // Zero means no length line yet, since the smallest length accepted is 0.01.
    if (m_lengthValue <= 0) return;
    double beats = 0;
    if (m_lengthUnit.text == "s") {
      sound.lengthSeconds = m_lengthValue;
      return;
    }
    if (m_lengthUnit.text == "beats") {
      beats = m_lengthValue;
    } else if (m_lengthUnit.text == "bars") {
      beats = 4 * m_lengthValue;  // bars of four beats
    } else {
      m_file.Fail(m_lengthUnit.line, "a length is in \"s\", \"beats\" or \"bars\"");
    }
    sound.lengthSeconds = beats * sound.SecondsPerBeat();
  }

  Voice ReadVoice(const LogicalLine& line) {
    const auto [head, notes] = HeadAndNotes(m_file, line);
    if (head.empty()) m_file.Fail(line.line, "a voice line is \"voice <instrument> [key=value]: <notes>\"");
    const auto found = m_instruments.find(head[0].text);
    if (found == m_instruments.end()) m_file.Fail(line.line, "unknown instrument \"" + head[0].text + "\"");
    Voice voice;
    // Points at the map's own element, which std::map keeps in place as others are added. The
    // instruments must outlive the sound.
    voice.instrument = &found->second;
    voice.sourceLine = line.line;
    for (size_t i = 1; i < head.size(); ++i) {
      const auto [key, value] = KeyValue(m_file, head[i]);
      if (key == "gain") {
        voice.gain = m_file.Number(value, 0, 4);
      } else if (key == "pan") {
        voice.pan = m_file.Number(value, -1, 1);
      } else if (key == "echo") {
        voice.echo = m_file.Number(value, 0, 1);
      } else {
        m_file.Fail(value.line, "unknown voice setting \"" + key + "\"");
      }
    }
    Cursor cursor;
    ReadNotes(notes, 0, cursor, voice, 0);
    return voice;
  }

  // Goes round with ReadToken and UsePattern: a token that names a pattern leads back here one
  // level deeper, with the transpositions added up. The cursor is shared by reference, so time
  // moves on through nested patterns.
  void ReadNotes(const std::vector<Token>& tokens, const int transpose, Cursor& cursor, Voice& voice, const int depth) {
    constexpr int kMaxNesting = 16;  // deeper nesting can only be a pattern that names itself
    if (depth > kMaxNesting) m_file.Fail(tokens.empty() ? 0 : tokens[0].line, "patterns nest too deep");
    for (const Token& token : tokens) ReadToken(token, transpose, cursor, voice, depth);
  }

  void ReadToken(const Token& token, const int transpose, Cursor& cursor, Voice& voice, const int depth) {
    const std::string& text = token.text;
    if (text == "|") return;
    // The digit or '.' after the 'v' tells a velocity such as "v0.8" from a pattern name such as
    // "verse".
    if (text[0] == 'v' && text.size() > 1 && (std::isdigit(static_cast<unsigned char>(text[1])) || text[1] == '.')) {
      cursor.velocity = m_file.Number({text.substr(1), token.line}, 0, 1);
      return;
    }
    // Tested before the '*' below so that UsePattern sees the whole word and can take '^' and '*'
    // in either order. A pattern named like a note takes the note's place.
    if (IsPatternUse(text)) {
      UsePattern(token, transpose, cursor, voice, depth);
      return;
    }
    // "r/1*8": a note, chord or rest repeated.
    const size_t star = text.rfind('*');
    if (star != std::string::npos) {
      const int times = static_cast<int>(m_file.Number({text.substr(star + 1), token.line}, 1, 256));
      // Each round reads the shortened word afresh and moves the cursor: from beat 0, "c4/8*4"
      // puts notes at 0, 0.5, 1 and 1.5.
      for (int i = 0; i < times; ++i) ReadToken({text.substr(0, star), token.line}, transpose, cursor, voice, depth);
      return;
    }
    const size_t slash = text.find('/');
    const std::string pitches = text.substr(0, slash);
    if (slash != std::string::npos) cursor.lengthBeats = LengthBeats({text.substr(slash + 1), token.line});
    // A rest adds no note but still moves the cursor on by its length.
    if (pitches != "r") AddChord({pitches, token.line}, transpose, cursor, voice);
    cursor.beats += cursor.lengthBeats;
  }

  bool IsPatternUse(const std::string& text) const {
    const std::string name = text.substr(0, text.find_first_of("^*"));
    return m_patterns.count(name) != 0;
  }

  // "name", "name^semitones", "name*times" or "name^semitones*times".
  void UsePattern(const Token& token, const int transpose, Cursor& cursor, Voice& voice, const int depth) {
    const std::string& text = token.text;
    const size_t nameEnd = text.find_first_of("^*");
    const std::vector<Token>& pattern = m_patterns.at(text.substr(0, nameEnd));
    int shift = 0;
    int times = 1;
    size_t at = nameEnd;
    // Each round takes one suffix, from its sign up to the next sign or the end. "riff^-5*2" gives
    // a shift of -5, then 2 times.
    while (at != std::string::npos) {
      const size_t next = text.find_first_of("^*", at + 1);
      const Token value{text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1), token.line};
      if (text[at] == '^') {
        shift = static_cast<int>(m_file.Number(value, -48, 48));
      } else {
        times = static_cast<int>(m_file.Number(value, 1, 256));
      }
      at = next;
    }
    // The shift adds to the one already in force: a pattern used with ^12 that uses another with
    // ^7 plays the inner one 19 semitones up.
    for (int i = 0; i < times; ++i) ReadNotes(pattern, transpose + shift, cursor, voice, depth + 1);
  }

  // "4" a quarter note (one beat), "8." a dotted eighth, "8t" an eighth of a triplet.
  double LengthBeats(const Token& token) const {
    std::string digits = token.text;
    double factor = 1;
    // The mark must come off before the number is read, as strtod would take "8." for a plain 8. A
    // whole note is 4 beats, so "8." is 4 / 8 * 1.5 = 0.75 beats and "8t" a third of a beat.
    if (!digits.empty() && digits.back() == '.') {
      factor = 1.5;
      digits.pop_back();
    } else if (!digits.empty() && digits.back() == 't') {
      factor = 2.0 / 3.0;
      digits.pop_back();
    }
    const double divisor = m_file.Number({digits, token.line}, 1, 64);
    return 4.0 / divisor * factor;
  }

  void AddChord(const Token& token, const int transpose, const Cursor& cursor, Voice& voice) const {
    size_t start = 0;
    // The test is <= so that a trailing '+' yields one more, empty name, which Midi refuses; with
    // < the word "c4+" would pass as plain c4. "c4+e4+g4" adds 60, 64 and 67, all at the same
    // start.
    while (start <= token.text.size()) {
      const size_t plus = token.text.find('+', start);
      const std::string name = token.text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      voice.notes.push_back({cursor.beats, cursor.lengthBeats, Midi({name, token.line}) + transpose, cursor.velocity});
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
  }

  // "c4" is middle C (MIDI 60); "f#3", "bb2".
  double Midi(const Token& token) const {
    static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    const std::string& name = token.text;
    if (name.empty() || name[0] < 'a' || name[0] > 'g') m_file.Fail(token.line, "\"" + name + "\" is not a note");
    int semitone = kSemitones[name[0] - 'a'];
    size_t at = 1;
    // A 'b' after the letter is a flat only when a digit follows it: "bb2" is B flat, "b2" is B.
    if (at < name.size() && name[at] == '#') {
      ++semitone;
      ++at;
    } else if (at + 1 < name.size() && name[at] == 'b') {
      --semitone;
      ++at;
    }
    const double octave = m_file.Number({name.substr(at), token.line}, 0, 9);
    if (octave != std::floor(octave)) m_file.Fail(token.line, "\"" + name + "\" is not a note");
    // The semitone may step outside 0 to 11 and still land right: "cb4" is 60 - 1 = 59, the same
    // as "b3". "bb2" is 12 * 3 + 10 = 46.
    return 12 * (octave + 1) + semitone;
  }

  void CheckNotesFit(const Sound& sound) const {
    const double lengthBeats = sound.lengthSeconds / sound.SecondsPerBeat();
    for (const Voice& voice : sound.voices) {
      for (const Note& note : voice.notes) {
        // The small allowance covers rounding: triplet lengths aren't exact in binary, and the
        // length has been to seconds and back, so notes that fill the sound exactly may add up to
        // a hair more.
        if (note.startBeats + note.lengthBeats > lengthBeats + 1e-9) {
          std::ostringstream message;
          message << "a note ends at beat " << note.startBeats + note.lengthBeats << ", past the sound's length of "
                  << lengthBeats << " beats";
          // Notes don't carry their line, so the error names the line that starts the voice.
          m_file.Fail(voice.sourceLine, message.str());
        }
      }
    }
  }

  const SourceFile& m_file;
  const Instruments& m_instruments;
  std::map<std::string, std::vector<Token>> m_patterns;
  double m_lengthValue = 0;
  Token m_lengthUnit{"s", 0};
};

}  // namespace

Instruments ReadInstruments(const std::string& path) {
  const SourceFile file(path);
  Instruments instruments;
  for (const LogicalLine& line : file.Lines()) {
    if (line.words[0].text != "instrument" || line.words.size() < 2) {
      file.Fail(line.line, "an instrument line is \"instrument <name> key=value ...\"");
    }
    Instrument instrument;
    instrument.name = line.words[1].text;
    for (size_t i = 2; i < line.words.size(); ++i) {
      const auto [key, value] = KeyValue(file, line.words[i]);
      SetInstrumentKey(file, instrument, key, value);
    }
    // emplace leaves an existing entry alone and reports it, so a repeated name is an error and
    // not a silent replacement.
    if (!instruments.emplace(instrument.name, instrument).second) {
      file.Fail(line.line, "a second instrument \"" + instrument.name + "\"");
    }
  }
  return instruments;
}

Sound ReadSound(const std::string& path, const Instruments& instruments) {
  const SourceFile file(path);
  Sound sound;
  sound.sourcePath = path;
  // The reader is a temporary that keeps a reference to file, which lives until the function
  // returns.
  ScoreReader(file, instruments).Read(file.Lines(), sound);
  return sound;
}

}  // namespace AudioSynth
