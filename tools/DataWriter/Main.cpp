// datawriter: writes a game data container with every chunk in the game's order, a header
// built from the command line and the other chunks empty.
//   datawriter OUTPUT [-name NAME] [-version N] [-major N] [-rooms N] [-flags N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/DataWriter/DataWriter.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: datawriter OUTPUT [-name NAME] [-version N] [-major N] [-rooms N] [-flags N]\n");
    return 2;
  }
  DataWriter::GameHeader header;
  for (int i = 2; i + 1 < argc; i += 2) {
    const char* key = argv[i];
    const char* value = argv[i + 1];
    if (std::strcmp(key, "-name") == 0) {
      header.projectName = header.displayName = value;
    } else if (std::strcmp(key, "-version") == 0) {
      header.bytecodeVersion = static_cast<uint8_t>(std::strtoul(value, nullptr, 0));
    } else if (std::strcmp(key, "-major") == 0) {
      header.major = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
    } else if (std::strcmp(key, "-rooms") == 0) {
      const unsigned long rooms = std::strtoul(value, nullptr, 0);
      for (unsigned long r = 0; r < rooms; ++r) header.roomOrder.push_back(static_cast<uint32_t>(r));
    } else if (std::strcmp(key, "-flags") == 0) {
      header.infoFlags = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
    } else {
      std::fprintf(stderr, "datawriter: unknown option %s\n", key);
      return 2;
    }
  }
  DataWriter::CContainer container;
  container.Set("GEN8", [&](DataWriter::CDataWriter& w) { DataWriter::WriteGEN8(w, header); });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { DataWriter::WriteOPTN(w, DataWriter::GameOptions()); });
  const std::vector<uint8_t> bytes = container.Build();
  const std::string path = argv[1];
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "datawriter: cannot write %s\n", temporary.c_str());
    return 1;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "datawriter: cannot replace %s\n", path.c_str());
    return 1;
  }
  std::printf("datawriter: wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
  return 0;
}
