// Runs the game with its data linked in, in a real window, enters a room by the room-change
// request, and after a number of frames in that room saves the screen with screen_save, then
// moves the picture from where the save rules put it (the game's save area) to FILE.png:
//
//   Xvfb :77 & DISPLAY=:77 build/release/game_room ROOM FRAMES FILE.png [BLOOM]
//
// With BLOOM (0 to 1), the room's frame FRAMES / 2 has the heroine step on that share of the
// board's squares, and the game plays on from there (a level's start wait is over by then when
// FRAMES is 400 or more): "5 600 garden.png 0.5" is the first level half bloomed.
//
// Exit status: the game's own (0 after the save), 1 when the file did not appear, 2 for a
// command line it refuses.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Runner.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "Win32/WinMain.h"

namespace {

constexpr int kStatusNotWritten = 1;
constexpr int kStatusRefused = 2;

// A value for a built-in's argument list.
struct Argument {
  ScriptValue value;
  explicit Argument(double real) {
    value.kind = VALUE_UNDEFINED;
    value.flags = 0;
    value.i64 = 0;
    ScriptValue_SetReal(&value, real);
  }
  explicit Argument(const char* text) {
    value.kind = VALUE_UNDEFINED;
    value.flags = 0;
    value.i64 = 0;
    ScriptValue_SetString(&value, text);
  }
  ~Argument() { ScriptValue_FreeToUndefined(&value); }
  Argument(const Argument&) = delete;
  Argument& operator=(const Argument&) = delete;
};

// Calls a built-in by name, as self when given; its result as a real (0 when it has none or there
// is no such built-in).
double CallBuiltin(const char* name, std::initializer_list<const Argument*> arguments, CInstance* self = nullptr) {
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    std::fprintf(stderr, "game_room: %s is not a built-in\n", name);
    return 0;
  }
  std::vector<ScriptValue*> args;
  for (const Argument* argument : arguments) args.push_back(const_cast<ScriptValue*>(&argument->value));
  ScriptValue result;
  result.kind = VALUE_UNDEFINED;
  result.flags = 0;
  result.i64 = 0;
  VM_CallBuiltin(self, self, &result, static_cast<int>(args.size()), id, args.data());
  const double real = result.kind == VALUE_REAL ? ScriptValue_GetReal(&result) : 0;
  ScriptValue_FreeToUndefined(&result);
  return real;
}

// Asks for the room after the first frame, counts the frames spent in it, saves and ends.
class CRoomShot final : public CFrameObserver {
 public:
  // The file is made absolute now: the run may change the working folder.
  CRoomShot(int room, int frames, const char* file, double bloom)
      : m_room(room),
        m_frames(frames),
        m_bloom(bloom),
        m_file(std::filesystem::absolute(file).lexically_normal().string()),
        m_saveName(std::filesystem::path(file).filename().string()) {
    WinMain_SetFrameObserver(this);
  }
  ~CRoomShot() override { WinMain_SetFrameObserver(nullptr); }
  void AfterFrame() override {
    if (++m_seen == 1) NewRoom = m_room;
    if (m_saved || g_RunRoomIndex != m_room) return;
    if (++m_inRoom == (m_frames + 1) / 2) Apply();
    if (m_inRoom < m_frames) return;
    m_saved = true;
    if (Save()) Deliver();
    PostQuit();
  }
  // True once the file exists: screen_save reports nothing when it cannot read the screen.
  bool Written() const { return std::filesystem::exists(m_file); }

 private:
  // The heroine steps on the first share of the squares, in instance_find's order (the order the
  // room lists them): they bloom in the next End Step and grow over the frames after.
  void Apply() const {
    if (m_bloom <= 0) return;
    const Argument object(static_cast<double>(res::obj_mapSquare));
    const int count = static_cast<int>(CallBuiltin("instance_number", {&object}));
    const int chosen = static_cast<int>(count * m_bloom + 0.5);
    for (int i = 0; i < chosen; ++i) {
      const Argument n(static_cast<double>(i));
      CInstance* const square = Instance_FindById(static_cast<int32_t>(CallBuiltin("instance_find", {&object, &n})));
      if (!square) continue;
      ScriptValue* const cell = Variable_InstanceSlot(square, kSlot_TouchedByPlayer);
      ScriptValue_FreeToUndefined(cell);
      ScriptValue_SetReal(cell, 1.0);
    }
    std::printf("game_room: %d of %d squares stepped on\n", chosen, count);
  }

  // True when screen_save ran; the picture then lies where the save rules resolve the name.
  bool Save() const {
    int id = -1;
    if (!Code_Function_Find("screen_save", &id)) {
      std::fprintf(stderr, "game_room: screen_save is not a built-in\n");
      return false;
    }
    ScriptValue name;
    name.kind = VALUE_UNDEFINED;
    name.flags = 0;
    name.i64 = 0;
    ScriptValue_SetString(&name, m_saveName.c_str());
    ScriptValue result;
    result.kind = VALUE_UNDEFINED;
    result.flags = 0;
    result.i64 = 0;
    ScriptValue* args[] = {&name};
    VM_CallBuiltin(nullptr, nullptr, &result, 1, id, args);
    ScriptValue_FreeToUndefined(&result);
    ScriptValue_FreeToUndefined(&name);
    std::printf("game_room: room %d after %d frames: screen_save %s\n", m_room, m_frames, m_saveName.c_str());
    return true;
  }

  // screen_save keeps a script's files inside the save area (a path outside it is redirected or
  // refused), so it is given the bare file name and the picture is fetched from there.
  void Deliver() const {
    char saved[4096];
    if (!LoadSave_ResolveSavePath(saved, sizeof saved, m_saveName.c_str()) || saved[0] == '\0') return;
    if (m_file == saved) return;
    std::error_code error;
    std::filesystem::copy_file(saved, m_file, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
      std::fprintf(stderr, "game_room: %s could not be copied to %s: %s\n", saved, m_file.c_str(),
                   error.message().c_str());
      return;
    }
    std::filesystem::remove(saved, error);
    std::printf("game_room: moved %s to %s\n", saved, m_file.c_str());
  }

  int m_room, m_frames;
  double m_bloom;
  std::string m_file, m_saveName;
  int m_seen = 0, m_inRoom = 0;
  bool m_saved = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: game_room ROOM FRAMES FILE.png [BLOOM]\n");
    return kStatusRefused;
  }
  const double bloom = argc == 5 ? std::atof(argv[4]) : 0;
  if (!(bloom >= 0 && bloom <= 1)) {
    std::fprintf(stderr, "game_room: the share of squares to bloom must be from 0 to 1\n");
    return kStatusRefused;
  }
  const int room = std::atoi(argv[1]);
  const int frames = std::atoi(argv[2]);
  if (room < 0 || frames < 1) {
    std::fprintf(stderr, "game_room: the room must be 0 or more and the frames 1 or more\n");
    return kStatusRefused;
  }
  Runner_SetCompiledGame(CompiledGame_FillLink);
  const CRoomShot shot(room, frames, argv[3], bloom);
  const char* const args[] = {argv[0]};
  const int status = WinMain(1, args);
  if (status == 0 && !shot.Written()) {
    std::fprintf(stderr, "game_room: %s was not written\n", argv[3]);
    return kStatusNotWritten;
  }
  return status;
}
