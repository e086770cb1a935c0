// The art build (ArtBuild.h): checks each source's declared size against the manifest, renders
// the strips, cuts them into frames in a staging folder and puts the folder in place whole.
#include "tools/ArtBuild/ArtBuild.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tools/ArtBuild/ArtManifest.h"
#include "tools/ArtBuild/ContactSheet.h"
#include "tools/ArtBuild/Image.h"
#include "tools/ArtBuild/Render.h"

namespace ArtBuild {
namespace {

namespace fs = std::filesystem;

// Marks a folder this build wrote, so that replacing it never removes anything else.
constexpr const char* kMarker = ".art-build";

// A manifest given as a bare file name has an empty parent path, so its sources are then looked
// for in the working directory.
std::string SourceOf(const BuildOptions& options, const ArtEntry& entry) {
  return (fs::path(options.manifest).parent_path() / (entry.name + ".svg")).string();
}

// False means only that the file could not be opened. An empty file counts as read: text comes
// back empty, and DeclaredSize then reports the missing element.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  text = bytes.str();
  return true;
}

// The fault of one source before rendering, or "".
std::string CheckSource(const std::string& path, const ArtEntry& entry) {
  std::string text;
  if (!ReadText(path, text)) return path + ": cannot read the source";
  int width = 0;
  int height = 0;
  const std::string fault = DeclaredSize(text, width, height);
  if (!fault.empty()) return path + ": " + fault;
  // The frames lie side by side in one source, so four frames of 32 x 48 must be declared as 128 x
  // 48. A mismatch is reported here, before the renderer has been started.
  const int stripWidth = entry.width * entry.frames;
  if (width != stripWidth || height != entry.height) {
    return path + ": draws " + std::to_string(width) + " x " + std::to_string(height) + " pixels, the manifest gives " +
           std::to_string(entry.frames) + " x " + std::to_string(entry.width) + " x " + std::to_string(entry.height) +
           " (" + std::to_string(stripWidth) + " x " + std::to_string(entry.height) + ")";
  }
  return "";
}

// Cuts the rendered strip of entry into <folder>/<name>/<frame>.png.
bool CutFrames(const std::string& strip, const std::string& source, const ArtEntry& entry, const std::string& folder,
               std::vector<Image>& frames, std::string& error) {
  Image image;
  if (!ReadPng(strip, image, error)) {
    // Until this assignment error holds ReadPng's own message, which is wrapped into the new one.
    error = source + ": the renderer left no readable picture (" + error + ")";
    return false;
  }
  // Checks the picture as rendered, where CheckSource could only compare what the source declares.
  // The crops below rely on it to stay inside the image.
  if (image.width != entry.width * entry.frames || image.height != entry.height) {
    error = source + ": rendered at " + std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels";
    return false;
  }
  const fs::path dir = fs::path(folder) / entry.name;
  fs::create_directories(dir);
  // Frame k starts at x = k * width: with 32-pixel frames, frame 2 covers columns 64 to 95. Each
  // picture is also kept in frames, because the contact sheet is composed from memory and not from
  // these files.
  for (int k = 0; k < entry.frames; ++k) {
    frames.push_back(Crop(image, k * entry.width, 0, entry.width, entry.height));
    if (!WritePng((dir / (std::to_string(k) + ".png")).string(), frames.back(), error)) return false;
  }
  return true;
}

bool WriteSheet(const BuildOptions& options, const std::vector<ArtEntry>& entries,
                const std::vector<std::vector<Image>>& frames, std::string& error) {
  Image sheet;
  std::vector<SheetPlace> places;
  if (!ComposeContactSheet(entries, frames, options.labelFont, sheet, places, error)) return false;
  // The picture is written under a side name and renamed at the end, so a failed write does not
  // leave half a picture under the sheet's own name.
  const std::string partial = options.contactSheet + ".partial";
  if (!WritePng(partial, sheet, error)) return false;
  std::ofstream list(options.contactSheet + ".txt", std::ios::binary | std::ios::trunc);
  list << "# name frame x y: where each frame's top-left corner sits on the contact sheet\n";
  for (const SheetPlace& place : places) {
    list << place.name << ' ' << place.frame << ' ' << place.x << ' ' << place.y << '\n';
  }
  std::error_code failed;
  fs::rename(partial, options.contactSheet, failed);
  if (!list || failed) {
    error = options.contactSheet + ": cannot write";
    return false;
  }
  return true;
}

// Puts staging in place of the output folder, which must be one this build wrote (or absent).
bool Replace(const std::string& staging, const std::string& out, std::string& error) {
  std::error_code failed;
  if (fs::exists(out)) {
    // An empty folder is accepted without the marker, since replacing it loses nothing.
    if (!fs::exists(fs::path(out) / kMarker) && !fs::is_empty(out)) {
      error = out + ": not an art build folder, left as it is";
      return false;
    }
    fs::remove_all(out, failed);
  }
  // Skipped when the removal failed, so that failed still holds the removal's error for the
  // message below.
  if (!failed) fs::rename(staging, out, failed);
  if (failed) {
    error = out + ": cannot put in place: " + failed.message();
    return false;
  }
  return true;
}

}  // namespace

std::string DeclaredSize(const std::string& svgText, int& width, int& height) {
  const size_t open = svgText.find("<svg");
  const size_t close = open == std::string::npos ? open : svgText.find('>', open);
  if (close == std::string::npos) return "no <svg> element";
  const std::string tag = svgText.substr(open, close - open);
  // The leading \s keeps stroke-width="2" from being taken for the width. The quote straight after
  // the digits or px turns away "64.5", "100%" and "10mm". Width and height are searched for
  // separately, so they may stand in either order.
  static const std::regex widthAttribute(R"(\swidth="([0-9]+)(px)?")");
  static const std::regex heightAttribute(R"(\sheight="([0-9]+)(px)?")");
  std::smatch w;
  std::smatch h;
  if (!std::regex_search(tag, w, widthAttribute) || !std::regex_search(tag, h, heightAttribute)) {
    return "the <svg> element gives no width and height in whole pixels";
  }
  width = std::stoi(w[1].str());
  height = std::stoi(h[1].str());
  return "";
}

bool Build(const BuildOptions& options, std::vector<std::string>& errors) {
  std::vector<ArtEntry> entries;
  std::string error;
  if (!ReadManifest(options.manifest, entries, error)) {
    errors.push_back(error);
    return false;
  }
  // Goes through all the sources before giving up, so one run reports every source that has a
  // fault.
  for (const ArtEntry& entry : entries) {
    const std::string fault = CheckSource(SourceOf(options, entry), entry);
    if (!fault.empty()) errors.push_back(fault);
  }
  // This also stops on messages already in errors at the call, so the caller must pass it in
  // empty.
  if (!errors.empty()) return false;

  // Staging is a sibling of the output folder, which lets Replace move it into place with a plain
  // rename. Whatever an interrupted run left there is cleared first.
  const std::string staging = options.outFolder + ".partial";
  // ReadManifest turns away names that begin with a dot, so no entry's folder can collide with
  // this one or with the marker file.
  const fs::path strips = fs::path(staging) / ".strips";
  std::error_code failed;
  fs::remove_all(staging, failed);
  fs::create_directories(strips, failed);
  if (failed) {
    errors.push_back(staging + ": cannot create: " + failed.message());
    return false;
  }
  // jobs runs parallel to entries: the cutting loop below pairs jobs[i] with entries[i], so every
  // entry must add exactly one job, in order.
  std::vector<RenderJob> jobs;
  for (const ArtEntry& entry : entries) {
    jobs.push_back({SourceOf(options, entry), (strips / (entry.name + ".png")).string(), entry.width * entry.frames,
                    entry.height});
  }
  errors = RunRenderer(options.renderer, jobs, options.jobs);
  std::vector<std::vector<Image>> frames(entries.size());
  // Does nothing when the renderer reported faults, and stops at the first strip that cannot be
  // cut.
  for (size_t i = 0; errors.empty() && i < entries.size(); ++i) {
    if (!CutFrames(jobs[i].output, jobs[i].source, entries[i], staging, frames[i], error)) errors.push_back(error);
  }
  // The strips lie inside staging, so they must go before Replace or they would end up in the
  // output folder.
  fs::remove_all(strips, failed);
  if (errors.empty() && !options.contactSheet.empty() && !WriteSheet(options, entries, frames, error)) {
    errors.push_back(error);
  }
  if (errors.empty()) {
    // The marker goes in only after every other step has succeeded, and before the move, since the
    // next build's Replace looks for it. The stream is a temporary, so the file is closed by the
    // end of this statement, ahead of the rename.
    std::ofstream(fs::path(staging) / kMarker) << "written by the art build\n";
    if (Replace(staging, options.outFolder, error)) return true;
    errors.push_back(error);
  }
  // Reached on any fault after staging was created, including a refused replacement.
  fs::remove_all(staging, failed);
  return false;
}

}  // namespace ArtBuild
