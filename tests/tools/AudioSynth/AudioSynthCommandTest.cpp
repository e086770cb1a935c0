// The sound synthesiser started as the build starts it: the same scores give the same bytes in
// another folder; a broken score, a missing encoder or a wrong output name fail with the reason
// (a score's file and line) and leave none of the command's files behind, not even one from an
// earlier build.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/ProgramRun.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// Each test makes its own temporary folder, writes or points to the instrument list and scores,
// runs the program as a separate process and judges it by exit status, error text and the files it
// leaves. Synthesise covers the usual run with one score and one output; the test with several
// scores builds its arguments itself. The first test uses the game's real scores and compares with
// the sounds already built, so those must exist before it runs. The others use small scores
// written in place, and no test depends on another.
const std::string kProgram = AUDIO_SYNTH_PROGRAM;
const std::string kSources = GAME_AUDIO_SOURCE_DIR;
const std::string kBuilt = GAME_AUDIO_DIR;

// The environment values are bare pointers, so the strings behind them must live until the call
// returns. A temporary in the argument list does, as it lasts to the end of the full expression.
ProgramRunResult Synthesise(const std::string& instruments, const std::string& score, const std::string& output,
                            const std::vector<std::pair<std::string, const char*>>& environment = {}) {
  ProgramRunSetup setup;
  setup.arguments = {"--instruments", instruments, "--source", score, "--output", output};
  setup.environment = environment;
  return RunProgram(kProgram, setup);
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(AudioSynthCommand, EverySoundRebuiltElsewhereIsByteIdentical) {
  const TempFolder folder;
  // Counts the comparisons, because two empty source folders would otherwise pass without checking
  // anything.
  int compared = 0;
  for (const char* const kind : {"effects", "music"}) {
    for (const auto& score : std::filesystem::directory_iterator(kSources + "/" + kind)) {
      // The output name is the score's file name with the extension of its kind, so a score file
      // must be named after the sound it declares; the program refuses other names.
      const std::string name = score.path().stem().string() + (std::string(kind) == "music" ? ".ogg" : ".wav");
      const ProgramRunResult run = Synthesise(kSources + "/instruments.txt", score.path().string(), folder.At(name));
      ASSERT_EQ(run.exitStatus, 0) << name << ": " << run.err;
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole sound files.
      EXPECT_TRUE(TempFolder::Read(folder.At(name)) == TempFolder::Read(kBuilt + "/" + name)) << name << " differs";
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

// Two ways of writing the same notes, which must give the same bytes.
struct SameNotes {
  const char* what;
  const char* first;  // the lines after "sound snd_x effect"
  const char* second;
};

// In the first row p stands for c4/8 e4, ^12 raises it by twelve semitones to c5 and e5, and *2
// plays it twice, giving c5/8 e5 c5 e5. A note without a length takes that of the note before it,
// dot included, so d4 after c4/4. equals d4/4. in full. The last row has a # after a space, which
// opens a comment, unlike the one in f#4.
const SameNotes kSameNotes[] = {
    {"a pattern moved an octave up, twice", "length 2\npattern p: c4/8 e4\nvoice beep: p^12*2\n",
     "length 2\nvoice beep: c5/8 e5 c5 e5\n"},
    {"a sharp and its flat", "length 1\nvoice beep: f#4/4\n", "length 1\nvoice beep: gb4/4\n"},
    {"a chord and two voices", "length 1\nvoice beep: c4+e4/4\n", "length 1\nvoice beep: c4/4\nvoice beep: e4/4\n"},
    {"a repeated rest, bars and a length carried on", "length 2 bars\nvoice beep: r/4*2 c4/4. d4\n",
     "length 4\nvoice beep: r/4 r/4 c4/4. d4/4.\n"},
    {"a comment and a continued line", "length 1\nvoice beep: c4/8 # d4/8\n  | e4 # f4\n",
     "length 1\nvoice beep: c4/8 e4/8\n"},
};

TEST(AudioSynthCommand, NotationsOfTheSameNotesGiveTheSameSound) {
  const TempFolder folder;
  folder.Write("instruments.txt", "instrument beep wave=triangle decay=0.1 sustain=0.5\n");
  // Every call overwrites the same score and sound, so the bytes are read back and returned before
  // the next call replaces them.
  const auto render = [&](const std::string& lines) {
    folder.Write("score.txt", "sound snd_x effect\n" + lines);
    const ProgramRunResult run =
        Synthesise(folder.At("instruments.txt"), folder.At("score.txt"), folder.At("snd_x.wav"));
    EXPECT_EQ(run.exitStatus, 0) << lines << run.err;
    return TempFolder::Read(folder.At("snd_x.wav"));
  };
  // C++ does not fix which side of == runs first; either order works, since each render writes its
  // own score before running.
  for (const SameNotes& same : kSameNotes) EXPECT_TRUE(render(same.first) == render(same.second)) << same.what;
  // The counter-check: a program that gave the same bytes for any score would pass every
  // comparison above.
  EXPECT_FALSE(render("length 1\nvoice beep: c4/4\n") == render("length 1\nvoice beep: d4/4\n"));
}

struct BrokenScore {
  const char* what;
  const char* score;    // the lines after "sound snd_x effect"
  const char* message;  // expected in the error, after "score.txt:"
};

const BrokenScore kBrokenScores[] = {
    {"unknown instrument", "length 1\nvoice kazoo: c4/4\n", "3: unknown instrument \"kazoo\""},
    {"not a note", "length 1\nvoice beep: c4/4 h4/4\n", "3: \"h4\" is not a note"},
    {"note past the end", "length 0.5\ntempo 60\nvoice beep: c4/4\n", "4: a note ends at beat 1"},
    {"peak that could clip", "length 1\npeak -0.5\nvoice beep: c4/4\n", "3: \"-0.5\" is outside -60 to -1"},
    {"voice without notes", "length 1\nvoice beep c4/4\n", "3: \"voice\" needs a ':'"},
    {"unknown line", "length 1\nvolume 3\nvoice beep: c4/4\n", "3: unknown line \"volume\""},
    {"no length", "voice beep: c4/4\n", "1: no \"length\" line"},
    {"silence", "length 1\nvoice beep: r/4\n", "the sound is silent"},
};

TEST(AudioSynthCommand, BrokenScoreFailsWithItsLineAndRemovesTheStaleFile) {
  const TempFolder folder;
  folder.Write("instruments.txt", "instrument beep wave=sine decay=0.1 sustain=0.5\n");
  for (const BrokenScore& broken : kBrokenScores) {
    folder.Write("score.txt", std::string("sound snd_x effect\n") + broken.score);
    // Planted before each run, so its absence afterwards shows that the failing run removed it,
    // not merely that nothing was written.
    folder.Write("snd_x.wav", "from an earlier build");
    const ProgramRunResult run =
        Synthesise(folder.At("instruments.txt"), folder.At("score.txt"), folder.At("snd_x.wav"));
    EXPECT_EQ(run.exitStatus, 1) << broken.what;
    EXPECT_NE(run.err.find(broken.message), std::string::npos) << broken.what << ": " << run.err;
    EXPECT_FALSE(Exists(folder.At("snd_x.wav"))) << broken.what;
  }
}

TEST(AudioSynthCommand, OneBrokenScoreOfSeveralLeavesNoneOfTheirFiles) {
  const TempFolder folder;
  folder.Write("instruments.txt", "instrument beep wave=sine\n");
  // This score is valid by itself; only the second one fails, by naming an instrument that is not
  // in the list.
  folder.Write("a.txt", "sound snd_a effect\nlength 1\nvoice beep: c4/4\n");
  folder.Write("b.txt", "sound snd_b effect\nlength 1\nvoice boop: c4/4\n");
  ProgramRunSetup setup;
  // Instruments are given once, and each source is followed by its own output.
  setup.arguments = {"--instruments", folder.At("instruments.txt"), "--source", folder.At("a.txt"),
                     "--output",      folder.At("snd_a.wav"),       "--source", folder.At("b.txt"),
                     "--output",      folder.At("snd_b.wav")};
  const ProgramRunResult run = RunProgram(kProgram, setup);
  EXPECT_EQ(run.exitStatus, 1);
  // With several sounds in one run, the error has to tell which output failed.
  EXPECT_NE(run.err.find("AUDIO: [snd_b.wav]"), std::string::npos) << run.err;
  // The valid sound must be absent too, so a failed run never leaves part of its set behind.
  EXPECT_FALSE(Exists(folder.At("snd_a.wav")));
  EXPECT_FALSE(Exists(folder.At("snd_b.wav")));
}

TEST(AudioSynthCommand, BrokenInstrumentListNamesItsLine) {
  const TempFolder folder;
  folder.Write("instruments.txt", "instrument beep wave=sine\ninstrument buzz wave=hum\n");
  folder.Write("score.txt", "sound snd_x effect\nlength 1\nvoice beep: c4/4\n");
  const ProgramRunResult run = Synthesise(folder.At("instruments.txt"), folder.At("score.txt"), folder.At("snd_x.wav"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("instruments.txt:2: unknown wave \"hum\""), std::string::npos) << run.err;
}

TEST(AudioSynthCommand, MissingEncoderFailsAndLeavesNoTrack) {
  const TempFolder folder;
  folder.Write("instruments.txt", "instrument beep wave=sine\n");
  // The kind is music because that is written as Ogg, which is what brings in the encoder.
  folder.Write("score.txt", "sound mus_x music\nlength 1\nvoice beep: c4/4\n");
  folder.Write("mus_x.ogg", "from an earlier build");
  // PATH is narrowed to the temporary folder, which holds no oggenc, so the encoder cannot be
  // found even on a machine that has it.
  const ProgramRunResult run = Synthesise(folder.At("instruments.txt"), folder.At("score.txt"), folder.At("mus_x.ogg"),
                                          {{"PATH", folder.Path().c_str()}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("cannot start oggenc"), std::string::npos) << run.err;
  EXPECT_FALSE(Exists(folder.At("mus_x.ogg")));
  // The unfinished file beside the track must not stay behind either.
  EXPECT_FALSE(Exists(folder.At("mus_x.ogg.part")));
}

TEST(AudioSynthCommand, OutputMustCarryTheSoundsNameAndKind) {
  const TempFolder folder;
  folder.Write("instruments.txt", "instrument beep wave=sine\n");
  folder.Write("score.txt", "sound snd_x effect\nlength 1\nvoice beep: c4/4\n");
  // The first name has the right kind but another sound's name, the second the right name but the
  // extension for music. Both must be answered with the one name that would be accepted.
  for (const char* const wrong : {"snd_y.wav", "snd_x.ogg"}) {
    const ProgramRunResult run = Synthesise(folder.At("instruments.txt"), folder.At("score.txt"), folder.At(wrong));
    EXPECT_EQ(run.exitStatus, 1) << wrong;
    EXPECT_NE(run.err.find("is written as snd_x.wav"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(folder.At(wrong)));
  }
}

}  // namespace
