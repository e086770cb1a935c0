#include "Files/Runner/CommandLine.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Extension/ExternalCall.h"
#include "Files/Physics/Physics.h"
#include "Files/Run/Timing.h"
#include "Win32/WinMain.h"

namespace {

// The options in matching order; the first match is handled.
enum class Option {
  Debug, Trace, Ext, NoErrors, OldExec, NoAudio, InAWindow, Game, Exit, Dir, Record, Steam, Software, Intel,
  AudioDebug, NetworkDebug, VanillaGFX, Playback, Output, DebugOutput, Headless, ProfileDump, OzPlayer,
  SleepMargin, MultiVB, NoVB, CompressTextures, ManualVSync, NoDirectInput, Count
};
constexpr const char* kOptionNames[] = {
    "-debug", "-trace", "-ext", "-noerrors", "-oldexec", "-noaudio", "-inawindow", "-game", "-exit", "-dir",
    "-record", "-steam", "-software", "-intel", "-audiodebug", "-networkdebug", "-vanillaGFX", "-playback",
    "-output", "-debugoutput", "-headless", "-profiledump", "ozplayer:", "-sleepmargin", "-multivb", "-novb",
    "-compresstextures", "-manualvsync", "-nodirectinput",
};
static_assert(sizeof(kOptionNames) / sizeof(kOptionNames[0]) == static_cast<size_t>(Option::Count));

constexpr uint32_t kOverlayDebug = 2;        // the debug overlay's flags word after "-debug"
constexpr uint32_t kOverlayAudioDebug = 0x10;

// A kept text beside the tokens; null when not given.
struct KeptValue {
  std::string text;
  bool set = false;
  void Set(const std::string& value) {
    text = value;
    set = true;
  }
  void Clear() {
    text.clear();
    set = false;
  }
  const char* Get() const { return set ? text.c_str() : nullptr; }
};

KeptValue g_exitValue;
KeptValue g_dirValue;
KeptValue g_launchArgs;
bool g_toldTooMany = false;

bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

// Cuts a token that overflowed the token buffer back to its last whole UTF-8 character.
void CutToCharacter(std::string& token) {
  size_t end = token.size();
  size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(token[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  const unsigned char first = static_cast<unsigned char>(token[lead - 1]);
  const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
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

void ResetOptions(const char* text) {
  g_RunOptions.debugMode = false;
  DLL_SetCallsDisabled(false);
  g_RunOptions.recording = false;
  g_RunOptions.playback = false;
  g_CodeNewExecution = true;
  g_RunOptions.audioOff = false;
  g_RunOptions.inAWindow = false;
  g_RunOptions.debugOverlayFlags = 0;
  if (text) CommandLine_ClearParameters();
  g_toldTooMany = false;
}

}  // namespace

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
    return length;
  }

  bool quoted = false;
  bool cut = false;
  for (; position < length; ++position) {
    const char c = text[position];
    if (!quoted && IsBlank(c)) break;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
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

void ParseCommandLine(const char* text) {
  ResetOptions(text);
  if (!text) return;
  const size_t length = std::strlen(text);
  size_t position = 0;
  std::string token;
  std::string value;
  // The value of a value-taking option: the next token (empty at the end of the text).
  auto nextValue = [&]() -> const std::string& {
    position = NextCommandLineToken(text, position, value);
    return value;
  };

  while (position < length) {
    position = NextCommandLineToken(text, position, token);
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
      case Option::Trace: g_RunOptions.trace = true; break;
      case Option::Ext: DLL_SetCallsDisabled(true); break;
      case Option::NoErrors: g_RunOptions.noErrors = true; break;
      case Option::OldExec: g_CodeNewExecution = false; break;
      case Option::NoAudio: g_RunOptions.audioOff = true; break;
      case Option::InAWindow: g_RunOptions.inAWindow = true; break;
      case Option::Game: Runner_SetGameFilePath(nextValue().c_str()); break;
      case Option::Exit: g_exitValue.Set(nextValue()); break;
      case Option::Dir: g_dirValue.Set(nextValue()); break;
      case Option::Record:
        g_RunOptions.recording = true;
        g_RunOptions.recordFile = nextValue();
        break;
      case Option::Steam: g_RunOptions.noExternalLibraries = true; break;
      case Option::Software: g_RunOptions.softwareVertexProcessing = true; break;
      case Option::Intel: g_RunOptions.intelWorkarounds = true; break;
      case Option::AudioDebug: g_RunOptions.debugOverlayFlags |= kOverlayAudioDebug; break;
      case Option::NetworkDebug: g_RunOptions.networkDebug = true; break;
      case Option::VanillaGFX: g_RunOptions.vanillaGFX = true; break;
      case Option::Playback:
        g_RunOptions.playback = true;
        g_RunOptions.recordFile = nextValue();
        break;
      case Option::Output:
        g_RunOptions.outputFile = nextValue();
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
        g_RunOptions.profileDumpFrames = std::atoi(nextValue().c_str());
        break;
      case Option::OzPlayer: g_launchArgs.Set(LaunchArguments(token)); break;
      case Option::SleepMargin:
        Timing_SetSleepMargin(std::atoi(nextValue().c_str()));
        g_RunOptions.sleepMarginGiven = true;
        break;
      case Option::MultiVB: g_RunOptions.vertexBuffers = VertexBufferChoice::Several; break;
      case Option::NoVB: g_RunOptions.vertexBuffers = VertexBufferChoice::None; break;
      case Option::CompressTextures: g_RunOptions.compressTextures = true; break;
      case Option::ManualVSync: g_RunOptions.manualVSync = true; break;
      case Option::NoDirectInput: g_RunOptions.noDirectInput = true; break;
      case Option::Count: break;  // not an option: only kept
    }
  }
}

const char* CommandLine_ExitValue() { return g_exitValue.Get(); }

void CommandLine_ClearExitValue() { g_exitValue.Clear(); }

const char* CommandLine_DirValue() { return g_dirValue.Get(); }

const char* CommandLine_LaunchArgs() { return g_launchArgs.Get(); }
