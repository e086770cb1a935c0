// Writes the fuzzer's starting inputs: well-formed containers from the data writer.
//   make_load_game_seeds FOLDER
#include <cstdio>
#include <string>

#include "tools/DataWriter/DataWriter.h"

namespace {

// Builds one game data container for each pairing of four bytecode versions with two major
// numbers, eight files in all, and writes them into the folder given as the first argument. For
// each pairing main fills the chunks of a fresh container through callbacks, Build turns them into
// bytes, and Save writes those out.
void Save(const std::string& folder, const char* name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  using namespace DataWriter;
  for (int version : {7, 10, 13, 15}) {
    for (uint32_t major : {1u, 2u}) {
      CContainer c;
      c.Set("GEN8", [=](CDataWriter& w) {
        GameHeader h;
        h.bytecodeVersion = uint8_t(version);
        h.major = major;
        h.roomOrder = {2, 0, 1};
        WriteGEN8(w, h);
      });
      c.Set("OPTN", [=](CDataWriter& w) {
        GameOptions o;
        // Of the four versions only 7 leaves this false, so the seeds hold both forms of the
        // options.
        o.newForm = version >= 10;
        o.constants = {{"VersionMajor", "1"}, {"K", "v"}};
        WriteOPTN(w, o);
      });
      c.Set("LANG", [](CDataWriter& w) {
        LanguageTable t;
        t.entryNames = {"a", "b"};
        t.languages = {{"English", "GB", {"A", "B"}}};
        WriteLANG(w, t);
      });
      // The empty name puts an unnamed entry between two named ones.
      c.Set("SCPT", [](CDataWriter& w) { WriteSCPT(w, {{"scr_a", 0}, {"", 0}, {"scr_b", 1}}); });
      c.Set("GLOB", [](CDataWriter& w) { WriteGLOB(w, {0, 1}); });
      c.Set("TPAG", [](CDataWriter& w) { w.OffsetList(0); });
      const std::string name = "seed_v" + std::to_string(version) + "_m" + std::to_string(major);
      Save(folder, name.c_str(), c.Build());
    }
  }
  return 0;
}
