// builtintable: writes the table of the built-in functions a made game can call, from the
// engine's own registration table, as docs/builtins.md holds it.
//   builtintable OUTPUT
// The table is registered as a run registers it for a game that examplegame writes (a version-2
// header that allows external libraries); its rows go by name, each with its argument count and,
// for the built-ins docs/making-a-game.md uses, its arguments in order. examplegame reads the
// same file (built into it) to warn of a call that gives a built-in another number of arguments.
// OUTPUT is replaced only once it is whole. Exit status 0 when written, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Runner.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

// The arguments, in the order a call pushes them last to first (the first argument is pushed
// last), of the built-ins that docs/making-a-game.md shows.
const std::map<std::string, std::string> kArgumentOrders = {
    {"asset_get_index", "name"},
    {"draw_set_colour", "colour (0xBBGGRR)"},
    {"draw_sprite", "sprite, frame, x, y"},
    {"draw_text", "x, y, text"},
    {"game_end", "-"},
    {"ini_close", "-"},
    {"ini_open", "file name"},
    {"ini_read_real", "section, key, default"},
    {"ini_write_real", "section, key, value"},
    {"instance_create_layer", "x, y, layer name, object"},
    {"instance_destroy", "-"},
    {"keyboard_check", "key code"},
    {"keyboard_check_pressed", "key code"},
    {"physics_particle_group_box", "half width, half height (the third is not read)"},
    {"room_goto", "room"},
    {"room_goto_next", "-"},
    {"screen_save", "file name"},
    {"shader_reset", "-"},
    {"shader_set", "shader"},
    {"show_debug_message", "value"},
    {"string", "value"},
    {"window_get_caption", "-"},
};

// Built-ins whose registered count is not what a call gives: the object model's own entry points
// ("@@...@@", registered with 0) read as many arguments as the call brings, and shader_reset is
// registered with 1 but takes none (any argument is an error). Their rows say what a call gives.
constexpr const char* kObjectModelEntry = "@@";
const std::map<std::string, std::pair<int, std::string>> kCountCorrections = {
    {"shader_reset", {0, "- (registered with 1; an argument is an error)"}},
};

// The registration step logs each area's name; the table wants none of it.
struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// The version-2 header that examplegame writes, read as the start-up's header pass reads it.
bool ReadMadeGameHeader() {
  DataWriter::GameHeader header;
  header.major = 2;
  header.roomOrder = {0};
  DataWriter::CDataWriter writer;
  writer.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  std::vector<uint8_t> bytes = writer.Finish();
  const CGameChunk chunk("GEN8", bytes.data(), static_cast<uint32_t>(bytes.size()), 16,
                         static_cast<uint32_t>(bytes.size() - 16));
  return GameHeader_PrePass(chunk);
}

std::string Markdown() {
  InitCameraFunctions();
  InitOZLFunctions();
  std::vector<std::pair<std::string, int>> rows;
  for (int i = 0; i < Code_Function_Count(); ++i) {
    const char* name = nullptr;
    int argc = 0;
    Code_Function_GetInfo(i, &name, nullptr, &argc);
    if (name) rows.emplace_back(name, argc);
  }
  std::sort(rows.begin(), rows.end());
  for (auto& [name, argc] : rows) {
    if (name.rfind(kObjectModelEntry, 0) == 0) argc = -1;
    if (const auto correction = kCountCorrections.find(name); correction != kCountCorrections.end())
      argc = correction->second.first;
  }
  std::string text =
      "# The built-in functions\n"
      "\n"
      "Every built-in function a made game can call (`call.i NAME COUNT`), by name, with the number\n"
      "of arguments it takes (\"any\": it reads what it is given). For the built-ins that\n"
      "[making-a-game.md](making-a-game.md) uses, the arguments stand in order (a call pushes the\n"
      "first argument last; \"-\": none). `examplegame` warns of a call that gives a built-in of a\n"
      "fixed count another number of arguments: the built-in would read a missing argument as\n"
      "undefined. The object model's own built-ins (`@@...@@`) take any number, whatever they are\n"
      "registered with.\n"
      "\n"
      "This file is generated from the engine's registration table, as a game that `examplegame`\n"
      "writes sees it, and a test (`BuiltinTableDocTest`) checks that it is current: after changing a\n"
      "registrar, remake it with `build/optimised/builtintable docs/builtins.md`.\n"
      "\n"
      "| built-in | arguments | in order |\n"
      "|---|---|---|\n";
  for (const auto& [name, argc] : rows) {
    const auto order = kArgumentOrders.find(name);
    const auto correction = kCountCorrections.find(name);
    const std::string note = correction != kCountCorrections.end() ? correction->second.second
                             : order != kArgumentOrders.end()      ? order->second
                                                                   : "";
    text += "| `" + name + "` | " + (argc < 0 ? std::string("any") : std::to_string(argc)) + " | " + note + " |\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: builtintable OUTPUT\n");
    return 1;
  }
  SilentConsole silent;
  g_RunnerLog = &silent;
  if (!ReadMadeGameHeader()) {
    std::fprintf(stderr, "builtintable: the made game's header does not read\n");
    return 1;
  }
  const std::string text = Markdown();
  const std::string path = argv[1], partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "builtintable: cannot write %s\n", partial.c_str());
      std::remove(partial.c_str());
      return 1;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "builtintable: cannot replace %s\n", path.c_str());
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}
