#pragma once
// The command line: split into tokens once per pass of the restart loop, before the modules
// start. Every token is kept for parameter_count and parameter_string; the tokens that are
// options (matched exactly and case-sensitively) set the run options that the rest of the
// engine reads. Main thread only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Files/Run/RunState.h"

// A token and its terminator: a longer token is cut (with a warning) to 4,095 bytes.
constexpr int kCommandLineTokenBytes = 4096;
// Tokens kept; the command line ends, with a warning, after this many.
constexpr int kCommandLineMaxTokens = 100;

// The one command line the tokenizer reads, built from an argument vector: every argument in
// double quotes, blanks between, so arguments with blanks or non-ASCII bytes stay whole tokens.
// A double quote inside an argument is dropped (the tokenizer has no escaped quote).
std::string CommandLine_Join(int argc, const char* const* argv);

// Reads the token that starts at or after position: blanks (any byte that is at most 32 as a
// signed byte, so also every non-ASCII byte) are skipped and end a token outside double quotes;
// a double quote is not copied and switches quoting on or off. The token goes to token and a
// copy to the parameter list. Returns the position after it. At the end of the text, with only
// blanks left or with the parameter list full, token is empty, nothing is kept and the end of
// the text is returned.
size_t NextCommandLineToken(const char* text, size_t position, std::string& token);

// Resets the options of the reset list, then reads every token and handles the options among
// them (a value-taking option takes the next token; at the end of the text an empty value).
// Options outside the reset list keep their values across restarts.
void ParseCommandLine(const char* text);

// The values kept beside the tokens; null when not given.
const char* CommandLine_ExitValue();  // "-exit": the game to run after this one
void CommandLine_ClearExitValue();

// ---- Help and version ----------------------------------------------------------------------

// What the arguments ask the program to print instead of running a game.
enum class CommandLineInfo : int8_t { None, Usage, Version };
// Looks at the arguments after the program's path, before anything starts: "--help" or "-h"
// anywhere asks for the usage, else "--version" for the version; otherwise None.
CommandLineInfo CommandLine_InfoRequest(int argc, const char* const* argv);
// Writes the usage to out: the synopsis with the program's name (the last part of program),
// where the game is looked for (defaultGamePath: the full path of "data.win" beside the
// program), every option the command line understands with its value, the environment
// variables the runner reads, and last the version line. A program with its game linked in
// (linkedGame) runs that game whatever it is given: its usage says so, and leaves out "-game".
void CommandLine_WriteUsage(FILE* out, const char* program, const char* defaultGamePath, bool linkedGame);
// Writes the version line, as the start-up banner names it.
void CommandLine_WriteVersion(FILE* out);
