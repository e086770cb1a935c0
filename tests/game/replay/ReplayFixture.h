#pragma once
// Plays a committed input record of game/replays/ in-process: the engine's "-playback" reads it
// one block a step, one 1/60 s frame per step on the injected clock, on the null window and
// device (or GL on SDL's offscreen driver), with the silent audio device. The level's room is
// asked for after the first frame, as the route-finder did when it recorded. Each play runs in
// a child process and gives back what its observer wrote.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/IO/IO_MainState.h"
#include "Files/IO/Win32/LoadSave.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"
#include "tools/RunSupport/TempFolder.h"

namespace replay {

// Sanitizer builds play the first steps of every record but the opening level's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr int kSanitizedSteps = 600;

// The opening level's room, and the map position of its board's cell (0, 0).
constexpr int kOpeningLevel = 5;
constexpr double kBoardX = 688, kBoardY = 1112;

// A number as the reports write it: up to ten significant digits, no negative zero.
inline std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value + 0.0);
  return text;
}
inline double Real(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline double Builtin(CInstance* instance, const char* name, int index = -1) {
  return GameRun_BuiltinReal(instance, name, index);
}
// The board cell of a square, "(c,r)", or "none".
inline std::string CellOf(double square) {
  CInstance* tile = square >= 0 ? GameRun_Find(static_cast<int>(square)) : nullptr;
  if (!tile) return "none";
  return "(" + Num(std::round((Builtin(tile, "xstart") - kBoardX) / 16)) + "," +
         Num(std::round((Builtin(tile, "ystart") - kBoardY) / 16)) + ")";
}
// The save line of a run's report, or "<none>".
inline std::string SaveLine(const std::string& report) {
  const size_t at = report.find("save ");
  return at == std::string::npos ? "<none>" : report.substr(at);
}

inline std::string RecordPath(const std::string& level) { return std::string(REPLAY_DIR) + "/" + level + ".rec.gz"; }

// Called after each frame with the frame's number; writes what it sees into out.
using Observer = std::function<void(int frame, std::string& out)>;

struct Play {
  std::string file;  // the plain record file handed to "-playback"
  int room = 0;
  int steps = 0;  // frames to run
  bool gl = false;
};

// Runs a play in this process (call it in a child). A run whose playback did not start (its file
// could not be opened) ends after the first frame and says so: live input must not stand in.
inline std::string RunPlay(const Play& play, const Observer& observe) {
  std::string out;
  GameRunOptions options;
  options.gl = play.gl;
  options.drawAskedFramesOnly = true;  // no picture is taken: what was drawn is not looked at
  options.arguments = {"-playback", play.file};
  options.frameLimit = play.steps;
  GameRun_Play(options, [&](int frame) {
    if (frame == ReplayRecord_kRoomFrame) {
      if (!g_io.playback) {
        out = "playback of " + play.file + " did not start\n";
        return false;
      }
      GameRun_GoToRoom(play.room);
    }
    observe(frame, out);
    return frame < play.steps;
  });
  return out;
}

// Reads a gzip-compressed record into bytes and writes it to file as the plain record that
// "-playback" reads. False, with the reason in error, when the record cannot be read.
inline bool UnpackRecord(const std::string& path, const std::string& file, std::string* bytes, std::string* error) {
  if (!ReplayRecord_ReadGz(path, bytes, error)) return false;
  std::ofstream(file, std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  return true;
}

// Called after each frame of a play on a display: may fill report (a picture's bytes) and
// returns false once it has what it waited for, which ends the run.
using Take = std::function<bool(int frame, std::string& report)>;

// Plays a gzip-compressed record in a child on an X display with GL (llvmpipe when the caller
// sets LIBGL_ALWAYS_SOFTWARE), from a fresh save area, entering room after the first frame when
// room is 0 or more; returns the report, which starts as missing (what to say if the moment
// never comes). Only the frames take asks for (GameRun_DrawNextFrame, from the frame before)
// and one a second are drawn whole: the rasteriser discards the others.
inline std::string PlayRecordOnDisplay(const std::string& path, const std::string& display, int room,
                                       const std::string& missing, const Take& take) {
  return GameRun_InChild([&]() -> std::string {
    TempFolder folder;
    const std::string file = folder.At("playback.rec");
    std::string bytes, error;
    if (!UnpackRecord(path, file, &bytes, &error)) return "refused: " + error;
    GameRunOptions options;
    options.gl = true;
    options.display = display;
    options.drawAskedFramesOnly = true;
    options.arguments = {"-playback", file};
    options.frameLimit = ReplayRecord_Steps(bytes);
    std::string report = missing;
    GameRun_Play(options, [&](int frame) {
      if (frame == ReplayRecord_kRoomFrame && room >= 0) GameRun_GoToRoom(room);
      return take(frame, report);
    });
    return report;
  });
}

// Plays a gzip-compressed record in a child, whole or for its first `limit` steps (0: whole).
// A record that cannot be read, or that ends with a key held, is refused, naming the file.
inline std::string PlayRecord(const std::string& path, int room, int limit, bool gl, const Observer& observe) {
  return GameRun_InChild([&]() -> std::string {
    TempFolder folder;
    const std::string file = folder.At("playback.rec");
    std::string bytes, error;
    if (!UnpackRecord(path, file, &bytes, &error)) return "refused: " + error + "\n";
    const std::string fault = ReplayRecord_Fault(bytes);
    if (!fault.empty()) return "refused: " + path + ": " + fault + "\n";
    Play play{file, room, ReplayRecord_Steps(bytes), gl};
    if (limit > 0 && limit < play.steps) play.steps = limit;
    return RunPlay(play, observe);
  });
}

// A level's committed record.
inline std::string PlayLevel(const std::string& level, int room, int limit, bool gl, const Observer& observe) {
  return PlayRecord(RecordPath(level), room, limit, gl, observe);
}

// What a built-in that writes a file (game_save, screen_save) writes for a bare name, which lands
// in the save area, read back; a text in angle brackets says what failed.
inline std::string WrittenByBuiltin(const char* builtin, const char* name) {
  const std::string path = GameRun_WriteByBuiltin(builtin, name);
  if (path.empty()) return std::string("<") + builtin + " wrote nowhere in the save area>";
  return TempFolder::Read(path);
}

// The bytes of the game's own save (game_save) of the world as it stands.
inline std::string SaveBytes() { return WrittenByBuiltin("game_save", "replay_end.sav"); }

// A short fingerprint of bytes (FNV-1a) with their length, for reports.
inline std::string Fingerprint(const std::string& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "%zu bytes %016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace replay
