// artbuild: renders the game's art sources into frames and a contact sheet.
//   artbuild MANIFEST OUT [-sheet FILE -font TTF] [-jobs N] [-renderer PROGRAM]
// Exit status 0 when built, 1 when a source or tool failed (each fault named on standard
// error; the previous output stays as it was), 2 for a command line it refuses.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ArtBuild/ArtBuild.h"

namespace {

constexpr const char* kSynopsis = "usage: artbuild MANIFEST OUT [-sheet FILE -font TTF] [-jobs N] [-renderer PROGRAM]";
constexpr int kStatusFailed = 1;
constexpr int kStatusRefused = 2;
constexpr int kMaxJobs = 64;

bool ParseArguments(int argc, char** argv, ArtBuild::BuildOptions& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const bool hasValue = i + 1 < argc;
    if (word == "-sheet" && hasValue) {
      options.contactSheet = argv[++i];
    } else if (word == "-font" && hasValue) {
      options.labelFont = argv[++i];
    } else if (word == "-renderer" && hasValue) {
      options.renderer = argv[++i];
    } else if (word == "-jobs" && hasValue) {
      options.jobs = std::atoi(argv[++i]);
      if (options.jobs < 1 || options.jobs > kMaxJobs) return false;
    } else if (!word.empty() && word[0] != '-') {
      positional.push_back(word);
    } else {
      return false;
    }
  }
  if (positional.size() != 2 || options.contactSheet.empty() != options.labelFont.empty()) return false;
  options.manifest = positional[0];
  options.outFolder = positional[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ArtBuild::BuildOptions options;
  if (!ParseArguments(argc, argv, options)) {
    std::fprintf(stderr, "%s\n", kSynopsis);
    return kStatusRefused;
  }
  std::vector<std::string> errors;
  if (ArtBuild::Build(options, errors)) return 0;
  for (const std::string& error : errors) std::fprintf(stderr, "artbuild: %s\n", error.c_str());
  return kStatusFailed;
}
