/*
 * Splits the runner's command line into tokens, keeps every token as a parameter for the game, and
 * turns the recognised ones into run options. Arguments are first joined into one quoted text,
 * which the parser then walks with a single position; an option that takes a value pulls the next
 * token through the same reader, so values are kept as parameters too. Most results land in
 * g_RunOptions, while some go directly to the console, timing, physics or library modules. The
 * usage text is generated from tables indexed by the same option enum.
 */
#include "Files/Runner/CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Extension/ExternalCall.h"
#include "Files/Physics/Physics.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Version.h"
#include "Win32/WinMain.h"

namespace {

// The options in matching order; the first match is handled.
enum class Option {
  Debug,
  Trace,
  Ext,
  NoErrors,
  OldExec,
  NoAudio,
  InAWindow,
  Game,
  Exit,
  Dir,
  Record,
  Steam,
  Software,
  Intel,
  AudioDebug,
  NetworkDebug,
  VanillaGFX,
  Playback,
  Output,
  DebugOutput,
  Headless,
  ProfileDump,
  OzPlayer,
  SleepMargin,
  MultiVB,
  NoVB,
  CompressTextures,
  ManualVSync,
  NoDirectInput,
  // Serves both as the size of the tables below and as the mark for a token that matched no
  // option.
  Count
};
// Indexed by Option, so a new option needs its name and its help at the same place as its
// enumerator. Case matters, as in "-vanillaGFX", and "ozplayer:" is the one entry matched as a
// prefix.
constexpr const char* kOptionNames[] = {
    "-debug",         "-trace",        "-ext",         "-noerrors", "-oldexec", "-noaudio",          "-inawindow",
    "-game",          "-exit",         "-dir",         "-record",   "-steam",   "-software",         "-intel",
    "-audiodebug",    "-networkdebug", "-vanillaGFX",  "-playback", "-output",  "-debugoutput",      "-headless",
    "-profiledump",   "ozplayer:",     "-sleepmargin", "-multivb",  "-novb",    "-compresstextures", "-manualvsync",
    "-nodirectinput",
};
// Catches a missing or surplus entry, but not two entries in the wrong order.
static_assert(sizeof(kOptionNames) / sizeof(kOptionNames[0]) == static_cast<size_t>(Option::Count));

// What the usage says of each option, in the same order: its value (null: none) and its effect.
struct OptionHelp {
  const char* value;
  const char* effect;
};
constexpr OptionHelp kOptionHelp[] = {
    {nullptr,
     "debug mode and overlay (only while no game file is known: not after\n-game, nor with \"data.win\" beside the"
     " program)"},
    {nullptr, "trace the bytecode interpreter's calls"},
    {nullptr, "calls of external library functions return at once"},
    {nullptr, "no error dialog; errors go to the log"},
    {nullptr, "run no game code (events, creation codes, global initialisers)"},
    {nullptr, "audio off"},
    {nullptr, "start in a window, not full screen"},
    {"FILE", "the game data file to run"},
    {"FILE", "the game to run after this one ends"},
    {"TEXT", "kept for the game in the parameter list"},
    {"FILE", "record the input into FILE"},
    {nullptr, "no external libraries"},
    {nullptr, "software vertex processing"},
    {nullptr, "the Intel graphics workarounds on"},
    {nullptr, "the audio debug overlay"},
    {nullptr, "network debugging"},
    {nullptr, "no automatic graphics workarounds"},
    {"FILE", "play the input back from FILE"},
    {"FILE", "the message log's file"},
    {"FILE", "the runner log's file"},
    {nullptr,
     "no file chooser and no dialogs (their texts go to standard error), log\nlines not printed,"
     " status 0 once a room's creation code has run,\nstatus 1 on a crash"},
    {"FILE N", "profile N frames into FILE"},
    {"ARGS", "launch arguments for the game (a token that starts with ozplayer:)"},
    {"MS",
     "milliseconds at the end of each frame wait spent spinning on the clock\ninstead of sleeping"
     " (default 10): less costs less processor time, more\nkeeps the frames on time"},
    {nullptr, "several vertex buffers"},
    {nullptr, "no vertex buffer"},
    {nullptr, "compressed textures"},
    {nullptr, "the frame loop never waits: the presents' vertical sync paces it"},
    {nullptr, "gamepads without DirectInput"},
};
static_assert(sizeof(kOptionHelp) / sizeof(kOptionHelp[0]) == static_cast<size_t>(Option::Count));

// The environment variables the runner reads, with what they choose.
constexpr OptionHelp kEnvironmentHelp[] = {
    {"QUORVEL_WINDOW=sdl|null", "the window back end (default: sdl when it starts,\nelse null: no window)"},
    {"QUORVEL_GPU=gl|null|recording", "the graphics device (default: gl when it starts,\nelse null: draws nothing)"},
    {"QUORVEL_AUDIO=openal|silent",
     "the audio device (default: openal when it starts,\nelse silent: plays into nothing)"},
    {"QUORVEL_INPUT=sdl|null", "the input back end (default: sdl when it starts,\nelse null: no key, button or pad)"},
    {"QUORVEL_NETWORK=loopback", "servers listen and broadcasts go on 127.0.0.1 only,\nand no name is looked up"},
    {"SDL_VIDEODRIVER=offscreen", "the sdl window without a display"},
};

// The usage's columns of names: wide enough for the longest option with its value, and for the
// longest variable with its choices.
constexpr int kUsageOptionColumn = 20;
// The longest entry, "QUORVEL_GPU=gl|null|recording", takes 29 of these characters. A longer name
// would not be cut, but would push its effect text out of line.
constexpr int kUsageVariableColumn = 30;

// One entry of the usage: the name in its column, then the effect, whose further lines ('\n')
// start under its first.
void WriteHelpLine(FILE* out, int column, const std::string& name, const char* effect) {
  std::fprintf(out, "  %-*s ", column, name.c_str());
  for (const char* c = effect; *c; ++c) {
    std::fputc(*c, out);
    // Indents the next line by the same 2 + column + 1 characters as the first, which is 23 for
    // the options.
    if (*c == '\n') std::fprintf(out, "  %-*s ", column, "");
  }
  std::fputc('\n', out);
}

constexpr uint32_t kOverlayDebug = 2;  // the debug overlay's flags word after "-debug"
constexpr uint32_t kOverlayAudioDebug = 0x10;

// A kept text beside the tokens; null when not given.
struct KeptValue {
  std::string text;
  // Tells an option given with an empty value from one not given at all: Get returns "" for the
  // first and null for the second.
  bool set = false;
  void Set(const std::string& value) {
    text = value;
    set = true;
  }
  void Clear() {
    text.clear();
    set = false;
  }
  // The pointer holds only until the next Set or Clear.
  const char* Get() const { return set ? text.c_str() : nullptr; }
};

// ResetOptions does not touch this, so the value survives another parse until a new "-exit" or
// CommandLine_ClearExitValue.
KeptValue g_exitValue;
KeptValue g_dirValue;
// Limits the message about too many tokens to one per parse.
bool g_toldTooMany = false;

// The signed cast turns bytes from 0x80 up into negative numbers, so they count as blank as well.
// Non-ASCII text therefore stays in one token only inside quotes, which CommandLine_Join puts
// around each argument.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

// Cuts a token that overflowed the token buffer back to its last whole UTF-8 character.
void CutToCharacter(std::string& token) {
  size_t end = token.size();
  // Walks back over the continuation bytes (binary 10xxxxxx) to just after the byte that starts
  // the last character.
  size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(token[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  const unsigned char first = static_cast<unsigned char>(token[lead - 1]);
  const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  // Drops the last character when fewer bytes are present than its first byte announces. A token
  // ending in 0xE2 0x82 has 2 of 3 bytes, so both go; with the third byte present nothing is cut.
  if (end - (lead - 1) < length) token.resize(lead - 1);
}

bool Matches(Option option, const char* token) {
  const char* const name = kOptionNames[static_cast<int>(option)];
  if (option == Option::OzPlayer) return std::strncmp(token, name, std::strlen(name)) == 0;
  return std::strcmp(token, name) == 0;
}

// The launch arguments of an "ozplayer:" token: less "ozplayer://" (or "ozplayer:"), less one
// trailing '/'.
std::string LaunchArguments(const std::string& token) {
  const size_t prefix = token.rfind("ozplayer://", 0) == 0 ? std::strlen("ozplayer://") : std::strlen("ozplayer:");
  std::string args = token.substr(prefix);
  if (!args.empty() && args.back() == '/') args.pop_back();
  return args;
}

// Resets only the options listed here; others, such as trace, headless and the log file names,
// keep their values from an earlier parse.
void ResetOptions(const char* text) {
  g_RunOptions.debugMode = false;
  DLL_SetCallsDisabled(false);
  g_RunOptions.recording = false;
  g_RunOptions.playback = false;
  g_CodeNewExecution = true;
  g_RunOptions.audioOff = false;
  g_RunOptions.inAWindow = false;
  g_RunOptions.debugOverlayFlags = 0;
  // A null text resets the flags but leaves the parameters already kept.
  if (text) CommandLine_ClearParameters();
  g_toldTooMany = false;
}

}  // namespace

// The quotes keep blanks inside an argument from splitting it again. Quotes within an argument are
// dropped, as they would end the quoting early: a"b c becomes "ab c". A null argument becomes an
// empty quoted token, so the count of arguments is preserved.
std::string CommandLine_Join(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    line += '"';
    for (const char* p = argv[i] ? argv[i] : ""; *p; ++p) {
      if (*p != '"') line += *p;
    }
    line += '"';
  }
  return line;
}

// Returns the position just after the token, or the text's length when no token is left or the
// limit is reached. The token is kept as a parameter here, so calling this has a lasting effect
// beyond reading.
size_t NextCommandLineToken(const char* text, size_t position, std::string& token) {
  token.clear();
  if (!text) return position;
  const size_t length = std::strlen(text);
  if (position >= length) return length;
  while (position < length && IsBlank(text[position])) ++position;
  if (position >= length) return length;

  if (CommandLine_ParameterCount() >= kCommandLineMaxTokens) {
    if (!g_toldTooMany) {
      g_toldTooMany = true;
      g_RunnerLog->Output("COMMANDLINE: more than %d tokens; the rest of the command line is ignored\n",
                          kCommandLineMaxTokens);
    }
    // Reporting the end of the text, with the token empty, stops the loop in ParseCommandLine.
    return length;
  }

  bool quoted = false;
  bool cut = false;
  for (; position < length; ++position) {
    const char c = text[position];
    if (!quoted && IsBlank(c)) break;
    if (c == '"') {
      // Quotes may open and close anywhere in a token and are not part of it: -ga"me x" reads as
      // the single token -game x. An unclosed quote runs to the end of the text.
      quoted = !quoted;
      continue;
    }
    // One byte of the limit stays unused, so a token holds at most kCommandLineTokenBytes - 1
    // bytes. The scan goes on past that point, otherwise the surplus would be read as the next
    // token.
    if (static_cast<int>(token.size()) < kCommandLineTokenBytes - 1) {
      token += c;
    } else {
      cut = true;
    }
  }
  if (cut) {
    CutToCharacter(token);
    g_RunnerLog->Output("COMMANDLINE: a token of %d bytes or more is cut to %d bytes\n", kCommandLineTokenBytes,
                        static_cast<int>(token.size()));
  }
  CommandLine_KeepParameter(token);
  return position;
}

// Handles the tokens from left to right, so a later option can override an earlier one. The
// program name at the front of a joined line passes through as an ordinary token.
void ParseCommandLine(const char* text) {
  ResetOptions(text);
  if (!text) return;
  const size_t length = std::strlen(text);
  size_t position = 0;
  std::string token;
  // Shared by all calls of nextValue, which returns a reference to it; a value must be copied or
  // used before the next call overwrites it.
  std::string value;
  // The value of a value-taking option: the next token (empty at the end of the text).
  auto nextValue = [&]() -> const std::string& {
    // Takes the next token whatever it looks like: in "-game -debug" the file name is "-debug" and
    // debug mode is not switched on.
    position = NextCommandLineToken(text, position, value);
    return value;
  };

  while (position < length) {
    position = NextCommandLineToken(text, position, token);
    // Trailing blanks end the loop here. An empty quoted token in the middle of the text does not:
    // it matches no option and the loop goes on.
    if (token.empty() && position >= length) break;

    Option option = Option::Count;
    for (int i = 0; i < static_cast<int>(Option::Count); ++i) {
      if (Matches(static_cast<Option>(i), token.c_str())) {
        option = static_cast<Option>(i);
        break;
      }
    }

    switch (option) {
      case Option::Debug:
        // Only before a game file is known: a "data.win" beside the program or an earlier
        // "-game" means a finished game, which does not switch debugging on.
        if (!Runner_GameFilePath()) {
          g_RunOptions.debugMode = true;
          g_RunOptions.debugOverlayFlags = kOverlayDebug;
          Physics_SetAssertHandler();
        }
        break;
      case Option::Trace:
        g_RunOptions.trace = true;
        break;
      case Option::Ext:
        DLL_SetCallsDisabled(true);
        break;
      case Option::NoErrors:
        g_RunOptions.noErrors = true;
        break;
      case Option::OldExec:
        g_CodeNewExecution = false;
        break;
      case Option::NoAudio:
        g_RunOptions.audioOff = true;
        break;
      case Option::InAWindow:
        g_RunOptions.inAWindow = true;
        break;
      case Option::Game:
        Runner_SetGameFilePath(nextValue().c_str());
        break;
      case Option::Exit:
        g_exitValue.Set(nextValue());
        break;
      case Option::Dir:
        g_dirValue.Set(nextValue());
        break;
      case Option::Record:
        g_RunOptions.recording = true;
        // "-playback" stores its file in the same field, so the later of the two options decides
        // the name.
        g_RunOptions.recordFile = nextValue();
        break;
      case Option::Steam:
        g_RunOptions.noExternalLibraries = true;
        break;
      case Option::Software:
        g_RunOptions.softwareVertexProcessing = true;
        break;
      case Option::Intel:
        g_RunOptions.intelWorkarounds = true;
        break;
      case Option::AudioDebug:
        // Adds its bit to the word instead of replacing it: after "-debug" the flags become 2 |
        // 0x10 = 0x12.
        g_RunOptions.debugOverlayFlags |= kOverlayAudioDebug;
        break;
      case Option::NetworkDebug:
        g_RunOptions.networkDebug = true;
        break;
      case Option::VanillaGFX:
        g_RunOptions.vanillaGFX = true;
        break;
      case Option::Playback:
        g_RunOptions.playback = true;
        g_RunOptions.recordFile = nextValue();
        break;
      case Option::Output:
        g_RunOptions.outputFile = nextValue();
        // Both names are passed each time, the other one with the value it has so far, so the two
        // log options work in either order.
        Console_SetLogFiles(g_RunOptions.debugOutputFile.c_str(), g_RunOptions.outputFile.c_str());
        break;
      case Option::DebugOutput:
        g_RunOptions.debugOutputFile = nextValue();
        Console_SetLogFiles(g_RunOptions.debugOutputFile.c_str(), g_RunOptions.outputFile.c_str());
        break;
      case Option::Headless:
        g_RunOptions.headless = true;
        Console_SetHeadless(true);
        break;
      case Option::ProfileDump:
        g_RunOptions.profileDumpFile = nextValue();
        // A separate statement from the file name above, which fixes the order in which the two
        // tokens are read. A missing or non-numeric count gives 0.
        g_RunOptions.profileDumpPeriod = std::atoi(nextValue().c_str());
        break;
      case Option::OzPlayer:
        // The arguments are part of this token, so no further token is consumed.
        CommandLine_KeepLaunchArgs(LaunchArguments(token));
        break;
      case Option::SleepMargin:
        // Text that is not a number gives a margin of 0, and Timing_SetSleepMargin also raises
        // negative values to 0.
        Timing_SetSleepMargin(std::atoi(nextValue().c_str()));
        g_RunOptions.sleepMarginGiven = true;
        break;
      case Option::MultiVB:
        g_RunOptions.vertexBuffers = VertexBufferChoice::Several;
        break;
      case Option::NoVB:
        g_RunOptions.vertexBuffers = VertexBufferChoice::None;
        break;
      case Option::CompressTextures:
        g_RunOptions.compressTextures = true;
        break;
      case Option::ManualVSync:
        g_RunOptions.manualVSync = true;
        break;
      case Option::NoDirectInput:
        g_RunOptions.noDirectInput = true;
        break;
      case Option::Count:
        break;  // not an option: only kept
    }
  }
}

const char* CommandLine_ExitValue() { return g_exitValue.Get(); }

void CommandLine_ClearExitValue() { g_exitValue.Clear(); }

// Looks at the raw arguments without keeping parameters or changing options. A help request
// returns at once and so wins over "--version" in either order. Values of other options are not
// told apart: "-game --help" asks for the usage too.
CommandLineInfo CommandLine_InfoRequest(int argc, const char* const* argv) {
  CommandLineInfo request = CommandLineInfo::None;
  // Starts at 1 to skip the program name.
  for (int i = 1; i < argc; ++i) {
    const char* const argument = argv[i] ? argv[i] : "";
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) return CommandLineInfo::Usage;
    if (std::strcmp(argument, "--version") == 0) request = CommandLineInfo::Version;
  }
  return request;
}

void CommandLine_WriteUsage(FILE* out, const char* program, const char* defaultGamePath, bool linkedGame) {
  const char* const slash = program ? std::strrchr(program, '/') : nullptr;
  // Shows only the part after the last slash, so "bin/play" becomes "play". A null or empty
  // program name becomes "runner".
  const char* const name = slash ? slash + 1 : (program && *program ? program : "runner");
  if (linkedGame) {
    std::fprintf(out, "Usage: %s [OPTION]...\n", name);
    std::fprintf(out, "Runs the game built into this program.\n\n");
  } else {
    std::fprintf(out, "Usage: %s [-game FILE] [OPTION]...\n", name);
    std::fprintf(out,
                 "Runs a game: the -game FILE; without one, \"data.win\" beside the program\n"
                 "  %s\n"
                 "and without that, a file picked in a file chooser (zenity or kdialog), except with -headless.\n\n",
                 defaultGamePath ? defaultGamePath : "data.win");
  }
  std::fprintf(out, "Options (matched exactly; a value is the next argument):\n");
  for (int i = 0; i < static_cast<int>(Option::Count); ++i) {
    // A program with its game built in does not offer "-game", matching the usage line above.
    if (linkedGame && static_cast<Option>(i) == Option::Game) continue;
    const OptionHelp& help = kOptionHelp[i];
    // The launch arguments are the rest of their own token.
    const char* const separator = static_cast<Option>(i) == Option::OzPlayer ? "" : " ";
    WriteHelpLine(out, kUsageOptionColumn,
                  help.value ? std::string(kOptionNames[i]) + separator + help.value : kOptionNames[i], help.effect);
  }
  WriteHelpLine(out, kUsageOptionColumn, "-h, --help", "print this text and end");
  WriteHelpLine(out, kUsageOptionColumn, "--version", "print the version and end");
  std::fprintf(out, "Every argument is also kept for the game (parameter_count, parameter_string).\n\n");
  std::fprintf(out, "Environment:\n");
  for (const OptionHelp& help : kEnvironmentHelp) WriteHelpLine(out, kUsageVariableColumn, help.value, help.effect);
  std::fprintf(out, "\n");
  CommandLine_WriteVersion(out);
}

void CommandLine_WriteVersion(FILE* out) {
  std::fprintf(out, "Pellux Runner v%d.%d(%d)[r%d]\n", kRunnerVersionMajor, kRunnerVersionMinor, kRunnerVersionBuild,
               kRunnerVersionRevision);
}
