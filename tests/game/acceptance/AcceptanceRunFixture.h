#pragma once
// The whole-game runs of game/replays/ (runNN.rec.gz) played back in-process the way a player's
// session goes: the game starts on a fresh save area holding the run's committed start save
// (NN.sav; none for run 1), "-playback" feeds the record one block a step on the null device
// (or GL on llvmpipe) with the silent audio device, and the game ends itself. A watch writes
// what the run went through as lines "name value" (or "frame name value" for events), which the
// suite reads back as facts.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Files/IO/IO_MainState.h"
#include "Files/IO/Win32/LoadSave.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace acceptance {

constexpr int kLevels = 30;
constexpr int kLastRun = 31;
constexpr int kSlack = 120;  // steps past the record's end before the run counts as not ending

inline std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}
inline std::string RecordOf(int run) { return std::string(REPLAY_DIR) + "/run" + TwoDigits(run) + ".rec.gz"; }
inline std::string SaveOf(int run) { return std::string(REPLAY_DIR) + "/" + TwoDigits(run) + ".sav"; }
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value + 0.0);
  return text;
}

// Called after each frame (the run's own watch); writes lines into out.
using RunWatch = std::function<void(int frame, std::string& out)>;

struct RunPlay {
  int run = 1;
  bool gl = false;
  std::string display;  // an X display for the window and GL (with gl), or "" for offscreen
  // With gl: only the frames the watch asks for (GameRun_DrawNextFrame) are drawn whole.
  bool drawAskedFramesOnly = false;
};

// Plays a run in a child. The report starts with the watch's lines and ends with how the game
// ended ("status N", "ended by itself 0/1") and the save it left ("save <path>" is read by the
// parent: the child copies the bytes to saveCopy). A record that cannot be read or that ends with
// a key held, and a playback that does not start, are refused, naming the file. errorsSaid, when
// given, receives what the run printed on standard error.
inline std::string PlayRun(const RunPlay& play, const std::string& saveCopy, const RunWatch& watch,
                           std::string* errorsSaid = nullptr) {
  const auto run = [&]() -> std::string {
    TempFolder folder;
    const std::string file = folder.At("playback.rec");
    const std::string path = RecordOf(play.run);
    std::string bytes, error;
    if (!ReplayRecord_ReadGz(path, &bytes, &error)) return "refused: " + error + "\n";
    const std::string fault = ReplayRecord_Fault(bytes);
    if (!fault.empty()) return "refused: " + path + ": " + fault + "\n";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    GameRunOptions options;
    if (play.run > 1) {
      options.startSave = ReadAll(SaveOf(play.run));
      if (options.startSave == "<missing>") return "refused: no start save " + SaveOf(play.run) + "\n";
    }
    const int steps = ReplayRecord_Steps(bytes);
    options.gl = play.gl;
    options.display = play.display;
    options.drawAskedFramesOnly = play.drawAskedFramesOnly;
    options.arguments = {"-playback", file};
    options.dataHome = folder.At("data");
    std::filesystem::create_directories(options.dataHome);
    options.frameLimit = steps + kSlack;
    std::string out, savePath;
    int frames = 0;
    const int status = GameRun_Play(options, [&](int frame) {
      frames = frame;
      if (frame == 1) {
        if (!g_io.playback) {
          out += "refused: the playback of " + path + " did not start\n";
          return false;
        }
        savePath = GameRun_SaveFilePath();
      }
      watch(frame, out);
      return true;
    });
    out += "status " + Num(status) + "\n";
    out += "ended by itself " + std::string(frames < steps + kSlack ? "1" : "0") + "\n";
    out += "steps " + Num(frames) + " of " + Num(steps) + "\n";
    const std::string saved = ReadAll(savePath);
    std::ofstream(saveCopy, std::ios::binary) << saved;
    return out;
  };
  return GameRun_InChild(run, errorsSaid);
}

// ---- The save file: text lines name="HEX" whose hex is a written ds_map ----

struct SavedValue {
  bool isText = false;
  double real = 0;
  std::string text;
};
using SavedMap = std::map<std::string, SavedValue>;

// Decodes a written map (header, count, then each key and value as a kind and its data); an
// entry that cannot be read ends the map.
inline SavedMap DecodeMap(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  size_t at = 0;
  const auto u32 = [&](uint32_t* value) {
    if (at + 4 > bytes.size()) return false;
    *value = 0;
    for (int i = 3; i >= 0; --i) *value = (*value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    at += 4;
    return true;
  };
  const auto value = [&](SavedValue* v) {
    uint32_t kind = 0;
    if (!u32(&kind)) return false;
    if (kind == 1) {
      uint32_t length = 0;
      if (!u32(&length) || at + length > bytes.size()) return false;
      v->isText = true;
      v->text = bytes.substr(at, length);
      at += length;
      return true;
    }
    if (kind != 0 || at + 8 > bytes.size()) return false;
    std::memcpy(&v->real, bytes.data() + at, 8);
    at += 8;
    return true;
  };
  SavedMap map;
  uint32_t header = 0, count = 0;
  if (!u32(&header) || !u32(&count)) return map;
  for (uint32_t i = 0; i < count; ++i) {
    SavedValue key, v;
    if (!value(&key) || !value(&v)) break;
    map[key.isText ? key.text : Num(key.real)] = v;
  }
  return map;
}

// The map a save file holds under name (e.g. "starTableString").
inline SavedMap SavedTable(const std::string& save, const std::string& name) {
  const std::string start = name + "=\"";
  const size_t at = save.find(start);
  if (at == std::string::npos) return {};
  const size_t end = save.find('"', at + start.size());
  return DecodeMap(save.substr(at + start.size(), end - at - start.size()));
}
inline double SavedReal(const SavedMap& map, const std::string& key, double missing = -1) {
  const auto found = map.find(key);
  return found == map.end() || found->second.isText ? missing : found->second.real;
}

}  // namespace acceptance
