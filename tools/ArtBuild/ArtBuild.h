#pragma once
// The art build: renders every source the manifest lists with the SVG renderer at its exact
// pixel size, cuts the strips into frames (<out>/<name>/<frame>.png) and composes the contact
// sheet. Output is the same byte for byte for the same sources and renderer.
#include <string>
#include <vector>

namespace ArtBuild {

struct BuildOptions {
  std::string manifest;                   // the manifest; sources are <name>.svg beside it
  std::string outFolder;                  // replaced as a whole once everything is built
  std::string contactSheet;               // "" for none
  std::string labelFont;                  // TrueType file for the sheet's labels
  std::string renderer = "rsvg-convert";  // found through PATH
  int jobs = 2;                           // renderer processes at once
};

// Builds everything or nothing: on any fault returns false with messages naming the file in
// errors, and the previous output folder is left as it was.
bool Build(const BuildOptions& options, std::vector<std::string>& errors);

// The pixel size a source's root <svg> element declares ("" when it declares one), for the
// check that a source draws at its manifest's size.
std::string DeclaredSize(const std::string& svgText, int& width, int& height);

}  // namespace ArtBuild
