// Reads the art manifest (ArtManifest.h): "name kind width height frames xorigin yorigin" a line.
#include "tools/ArtBuild/ArtManifest.h"

#include <fstream>
#include <set>
#include <sstream>

namespace ArtBuild {
namespace {

// Far beyond any texture page; the bound keeps a typing slip from asking for gigabytes.
constexpr int kMaxSide = 4096;
// With both bounds at their limit a strip is 4096 * 256 = 1048576 pixels wide, so width * frames
// stays well within an int.
constexpr int kMaxFrames = 256;

bool ParseKind(const std::string& word, ArtKind& kind) {
  if (word == "sprite") {
    kind = ArtKind::Sprite;
    return true;
  }
  if (word == "background") {
    kind = ArtKind::Background;
    return true;
  }
  return false;
}

// Parses one line into entry; returns "" or what is wrong with it.
std::string ParseLine(const std::string& line, ArtEntry& entry) {
  // Fields are split at any white space, so a name cannot contain a space, and the carriage return
  // of a Windows line ending is passed over.
  std::istringstream in(line);
  std::string kind;
  std::string extra;
  if (!(in >> entry.name >> kind >> entry.width >> entry.height >> entry.frames >> entry.xOrigin >> entry.yOrigin)) {
    return "expected: name kind width height frames xorigin yorigin";
  }
  // Also catches a fraction in the last field: from "3.5" the number read is 3, and ".5" is left
  // over as the extra word.
  if (in >> extra) return "unexpected \"" + extra + "\" after the origin";
  if (!ParseKind(kind, entry.kind)) return "kind \"" + kind + "\" is neither sprite nor background";
  if (entry.width < 1 || entry.height < 1 || entry.width > kMaxSide || entry.height > kMaxSide) {
    return "size out of range 1.." + std::to_string(kMaxSide);
  }
  if (entry.frames < 1 || entry.frames > kMaxFrames) return "frames out of range 1.." + std::to_string(kMaxFrames);
  if (entry.kind == ArtKind::Background && entry.frames != 1) return "a background has one frame";
  // The name becomes both a folder and a file name in the build, so a slash would lead elsewhere.
  // It cannot be empty once the extraction above has succeeded, so name[0] exists.
  if (entry.name.find('/') != std::string::npos || entry.name[0] == '.') return "name is not a plain file name";
  return "";
}

}  // namespace

bool ReadManifest(const std::string& path, std::vector<ArtEntry>& entries, std::string& error) {
  entries.clear();
  std::ifstream file(path);
  if (!file) {
    error = path + ": cannot open";
    return false;
  }
  std::set<std::string> names;
  std::string line;
  // Skipped lines are counted too, so the number in a message matches the line in an editor.
  for (int number = 1; std::getline(file, line); ++number) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    ArtEntry entry;
    std::string fault = ParseLine(line, entry);
    // Two entries of one name would write their frames into the same folder.
    if (fault.empty() && !names.insert(entry.name).second) fault = "\"" + entry.name + "\" is listed twice";
    if (!fault.empty()) {
      error = path + ":" + std::to_string(number) + ": " + fault;
      entries.clear();
      return false;
    }
    entries.push_back(entry);
  }
  return true;
}

}  // namespace ArtBuild
