// datawriter: writes a game data container with every chunk in the game's order, a header
// built from the command line and the other chunks empty.
//   datawriter OUTPUT [-name NAME] [-version N] [-major N] [-rooms N] [-flags N]
// Exit status 0 when written, 1 when the file could not be written, 2 for a command line it
// refuses (nothing is written then).
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/DataWriter/DataWriter.h"

namespace {

constexpr const char* kSynopsis = "usage: datawriter OUTPUT [-name NAME] [-version N] [-major N] [-rooms N] [-flags N]";
constexpr int kStatusWriteFailed = 1;
constexpr int kStatusRefused = 2;
// Far past any game's room count; the bound keeps a typing slip from asking for gigabytes.
constexpr uint64_t kMaxRooms = 1000000;

struct NumberOption {
  const char* name;
  uint64_t max;
};
constexpr NumberOption kVersionOption{"-version", UINT8_MAX};
constexpr NumberOption kMajorOption{"-major", UINT32_MAX};
constexpr NumberOption kRoomsOption{"-rooms", kMaxRooms};
constexpr NumberOption kFlagsOption{"-flags", UINT32_MAX};
constexpr const char* kNameOption = "-name";

void PrintUsage() {
  std::printf(
      "%s\n"
      "Writes a game data container to OUTPUT (replaced only once complete): every chunk in the game's order,\n"
      "a header from the options and the other chunks empty.\n"
      "  -name NAME    the project and display name (default \"Game\")\n"
      "  -version N    the bytecode version, 0 to 255 (default 15)\n"
      "  -major N      the major version, 0 to 4294967295 (default 1; 2 or more: version-2 rooms)\n"
      "  -rooms N      the room order 0 .. N-1, N from 0 to %llu (default none)\n"
      "  -flags N      the header's info flags, 0 to 0xFFFFFFFF (default 0x8BA)\n"
      "Numbers are decimal, or hexadecimal after 0x. Exit status: 0 written, 1 not written, 2 refused.\n",
      kSynopsis, static_cast<unsigned long long>(kMaxRooms));
}

int Refuse(const std::string& reason) {
  std::fprintf(stderr, "datawriter: %s\n%s\n", reason.c_str(), kSynopsis);
  return kStatusRefused;
}

bool IsHelp(const char* argument) { return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0; }

bool IsOption(const char* argument) {
  for (const char* name : {kNameOption, kVersionOption.name, kMajorOption.name, kRoomsOption.name, kFlagsOption.name}) {
    if (std::strcmp(argument, name) == 0) return true;
  }
  return false;
}

// A whole number from the whole text: decimal, or hexadecimal after "0x"; no sign, no blanks,
// nothing after the digits, at most max.
bool ParseNumber(const char* text, uint64_t max, uint64_t* value) {
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* const digits = hex ? text + 2 : text;
  const char* const end = text + std::strlen(text);
  // from_chars takes a leading '-' for signed types only, but a sign or blank must not pass.
  if (digits == end || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
  const std::from_chars_result result = std::from_chars(digits, end, *value, hex ? 16 : 10);
  return result.ec == std::errc() && result.ptr == end && *value <= max;
}

// Reads the number of option from value into *out; a refusal's status otherwise.
template <typename T>
int ReadNumber(const NumberOption& option, const char* value, T* out) {
  uint64_t number = 0;
  if (!ParseNumber(value, option.max, &number)) {
    return Refuse(std::string(option.name) + ": \"" + value + "\" is not a whole number from 0 to " +
                  std::to_string(option.max));
  }
  *out = static_cast<T>(number);
  return 0;
}

// Reads the options after the output name into header; 0, or the refusal's status.
int ReadOptions(int argc, char** argv, DataWriter::GameHeader* header) {
  for (int i = 2; i < argc; i += 2) {
    const char* const key = argv[i];
    if (!IsOption(key)) return Refuse(std::string("unknown option \"") + key + "\"");
    // An option where the value should be means the value was left out.
    if (i + 1 >= argc || IsOption(argv[i + 1])) return Refuse(std::string(key) + " needs a value");
    const char* const value = argv[i + 1];
    int status = 0;
    if (std::strcmp(key, kNameOption) == 0) {
      header->projectName = header->displayName = value;
    } else if (std::strcmp(key, kVersionOption.name) == 0) {
      status = ReadNumber(kVersionOption, value, &header->bytecodeVersion);
    } else if (std::strcmp(key, kMajorOption.name) == 0) {
      status = ReadNumber(kMajorOption, value, &header->major);
    } else if (std::strcmp(key, kRoomsOption.name) == 0) {
      uint32_t rooms = 0;
      status = ReadNumber(kRoomsOption, value, &rooms);
      header->roomOrder.clear();
      for (uint32_t r = 0; r < rooms; ++r) header->roomOrder.push_back(r);
    } else {
      status = ReadNumber(kFlagsOption, value, &header->infoFlags);
    }
    if (status != 0) return status;
  }
  return 0;
}

// Writes bytes to a temporary file beside path and renames it over path, so that a reader never
// sees a part of the file; the temporary file never stays behind.
int WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  FILE* const file = std::fopen(temporary.c_str(), "wb");
  bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file && std::fclose(file) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "datawriter: cannot write %s: %s\n", temporary.c_str(), std::strerror(errno));
    if (file) std::remove(temporary.c_str());
    return kStatusWriteFailed;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "datawriter: cannot replace %s: %s\n", path.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return kStatusWriteFailed;
  }
  std::printf("datawriter: wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (IsHelp(argv[i])) {
      PrintUsage();
      return 0;
    }
  }
  if (argc < 2) return Refuse("no OUTPUT file named");
  const std::string path = argv[1];
  if (path.empty()) return Refuse("the output name is empty");
  if (path[0] == '-') {
    return Refuse("the output name \"" + path + "\" looks like an option; name the file first (./" + path +
                  " for a file whose name starts with '-')");
  }
  DataWriter::GameHeader header;
  if (const int status = ReadOptions(argc, argv, &header); status != 0) return status;
  DataWriter::CContainer container;
  container.Set("GEN8", [&](DataWriter::CDataWriter& w) { DataWriter::WriteGEN8(w, header); });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { DataWriter::WriteOPTN(w, DataWriter::GameOptions()); });
  return WriteFile(path, container.Build());
}
