#pragma once
// Runs the SVG renderer over many sources, a few processes at once.
#include <string>
#include <vector>

namespace ArtBuild {

struct RenderJob {
  std::string source;  // the SVG file
  std::string output;  // the PNG file to write
  int width = 0;       // exact pixels, passed as -w and -h
  int height = 0;
};

// Runs every job with at most jobs processes at once. Returns one message per job that failed
// (the renderer could not start or ended with a non-zero status), naming its source.
std::vector<std::string> RunRenderer(const std::string& renderer, const std::vector<RenderJob>& jobList, int jobs);

}  // namespace ArtBuild
