#pragma once
// The menus' suites: the real game runs in a child (Support/GameRun.h) with stand-ins in place
// of the neighbours' scripts the menus call (sound requests, platform readiness, saved data,
// music volume), so a suite sees exactly what the menus asked of them; the input masks are set
// from the frame callback for one step; built-in calls can be recorded with their arguments.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "game/GameCode.h"
#include "host/window/Window.h"
#include "host/window/null/NullWindow.h"
#include "tools/RunSupport/GameRun.h"

namespace menutest {

// What the stand-ins saw and what they answer.
struct Neighbours {
  int frame = 0;                            // the frame being played (1 for the first)
  std::vector<std::pair<int, int>> sounds;  // (frame, sound) of each sound request
  std::vector<int> loops;                   // the sounds requested looping
  std::vector<double> saves;                // sfxVolume at each save request
  double music = 1.0;                       // the music volume they keep
  double platformReady = 1.0;               // what the platform readiness answers
  double userDataReady = 1.0;               // what the saved data's readiness answers
  std::vector<int> loadCalls;               // frames of each load step asked for
  std::function<void(int call)> onLoad;     // what a load step does
  std::vector<std::string> calls;           // recorded built-in calls, "name(a, b, ...)"
  std::string report;                       // what the run reports back to the test
};
inline Neighbours& Seen() {
  static Neighbours seen;
  return seen;
}

// Puts a function in the game's function table for this process (the runs are children).
inline void StandIn(int entry, void* function) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  auto* at = const_cast<CompiledFunctionEntry*>(&g_gameFunctions[entry]);
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(at + 1);
  mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE);
  at->function = function;
}

inline ScriptValue* PlaySound(CInstance*, CInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  Seen().sounds.emplace_back(Seen().frame, static_cast<int>(gm::ArgReal(argc, args, 0)));
  if (gm::ArgReal(argc, args, 2) > 0.5) Seen().loops.push_back(static_cast<int>(gm::ArgReal(argc, args, 0)));
  return gm::Return(result, gm::kNoone);
}
inline ScriptValue* PlatformReady(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  return gm::Return(result, Seen().platformReady);
}
inline ScriptValue* UserDataReady(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  return gm::Return(result, Seen().userDataReady);
}
inline ScriptValue* LoadStep(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  Seen().loadCalls.push_back(Seen().frame);
  if (Seen().onLoad) Seen().onLoad(static_cast<int>(Seen().loadCalls.size()));
  return gm::Return(result, Seen().userDataReady);
}
inline ScriptValue* Save(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  Seen().saves.push_back(gm::GlobalReal(kGlobal_sfxVolume));
  return result;
}
inline ScriptValue* MusicGet(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  return gm::Return(result, Seen().music);
}
inline ScriptValue* MusicSet(CInstance*, CInstance*, ScriptValue* result, int argc, ScriptValue** args) {
  Seen().music = gm::ArgReal(argc, args, 0);
  return result;
}
inline ScriptValue* Nothing(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) { return result; }
inline void NoEvent(CInstance*, CInstance*) {}

// The stand-ins every menu run uses. The controller's Begin Step, which reads the devices into
// ControlCode and ControlChange, stands still: the suites set those masks themselves; so does its
// HUD, which needs the level flow's globals that a room entered straight from the splash lacks.
inline void UseStandIns() {
  StandIn(kEntry_ozl_Object_obj_gameGlobals_Step_1, reinterpret_cast<void*>(&NoEvent));
  StandIn(kEntry_ozl_Object_obj_gameGlobals_Draw_64, reinterpret_cast<void*>(&NoEvent));
  StandIn(kEntry_ozl_Script_PlaySFXAudio, reinterpret_cast<void*>(&PlaySound));
  StandIn(kEntry_ozl_Script_XboxStateIsReady, reinterpret_cast<void*>(&PlatformReady));
  StandIn(kEntry_ozl_Script_UserData_IsReady, reinterpret_cast<void*>(&UserDataReady));
  StandIn(kEntry_ozl_Script_UserData_ProcessLoad, reinterpret_cast<void*>(&LoadStep));
  StandIn(kEntry_ozl_Script_UserData_OutputFile, reinterpret_cast<void*>(&Save));
  StandIn(kEntry_ozl_Script_MusicGetVolume, reinterpret_cast<void*>(&MusicGet));
  StandIn(kEntry_ozl_Script_MusicSetVolume, reinterpret_cast<void*>(&MusicSet));
  for (const int quiet :
       {kEntry_ozl_Script_SetupVirtualKeys, kEntry_ozl_Script_AddDebugMessage, kEntry_ozl_Script_SetImageBlend,
        kEntry_ozl_Script_MusicRoomEnding, kEntry_ozl_Script_XboxShowHelp, kEntry_ozl_Script_drawStars}) {
    StandIn(quiet, reinterpret_cast<void*>(&Nothing));
  }
}

// ---- Recording built-in calls ----

inline std::string Describe(const ScriptValue& value) {
  if (value.Kind() == VALUE_STRING) {
    const char* const text = ScriptValue_GetStringText(&value);
    return std::string("\"") + (text ? text : "") + "\"";
  }
  char number[64];
  std::snprintf(number, sizeof number, "%.10g", gm::Real(value));
  return number;
}

inline std::map<std::string, BuiltinFunctionBody>& Originals() {
  static std::map<std::string, BuiltinFunctionBody> originals;
  return originals;
}

template <const char* Name>
void Recorder(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  std::string call = std::string(Name) + "(";
  for (int i = 0; i < argc; ++i) call += (i ? ", " : "") + Describe(args[i]);
  Seen().calls.push_back(call + ")");
  Originals()[Name](result, self, other, argc, args);
}

// Records every call of the built-in (call it once the game has started: from a frame callback).
template <const char* Name>
void Record() {
  if (Originals().count(Name)) return;
  int id = -1;
  if (!Code_Function_Find(Name, &id)) return;
  BuiltinFunctionBody body = nullptr;
  Code_Function_GetInfo(id, nullptr, &body, nullptr);
  Originals()[Name] = body;
  Code_Function_Replace(Name, &Recorder<Name>);
}

// Names of the built-ins the suites record.
inline constexpr char kAudioPauseAll[] = "audio_pause_all";
inline constexpr char kAudioResumeAll[] = "audio_resume_all";
inline constexpr char kDrawTextColor[] = "draw_text_color";
inline constexpr char kDrawTextExtColour[] = "draw_text_ext_colour";
inline constexpr char kDrawSpriteExt[] = "draw_sprite_ext";
inline constexpr char kRoomRestart[] = "room_restart";

// The recorded calls that start with prefix.
inline std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : Seen().calls) {
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

// ---- Reading and driving the world ----

inline CInstance* Globals() { return GameRun_First(res::obj_gameGlobals); }
inline double Global(int slot) { return GameRun_GlobalReal(slot); }
inline void SetGlobal(int slot, double value) { gm::Put(gm::Global(slot), value); }
inline double Slot(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline std::string Text(CInstance* instance, int slot) { return GameRun_SlotText(instance, slot); }
inline double Builtin(CInstance* instance, const char* name, int index = -1) {
  return GameRun_BuiltinReal(instance, name, index);
}
// The button in a slot of the menu model.
inline CInstance* Button(int index) {
  return GameRun_Find(static_cast<int>(gm::AtReal(gm::Global(kGlobal_menuButtons), index)));
}
inline double Sprite(CInstance* instance) { return Builtin(instance, "sprite_index"); }
// Creates an instance from the callback, with the controller as the caller.
inline CInstance* Make(double x, double y, int object) {
  CInstance* const self = Globals();
  return GameRun_Find(gm::CallReal(g_builtin_instance_create, self, self, {x, y, object}));
}
inline gm::Value RunScript(int entry, std::initializer_list<gm::Value> args = {}) {
  CInstance* const self = Globals();
  return gm::Script(entry, self, self, args);
}

// A built-in called by name with the controller as the caller.
inline gm::Value CallNamed(const char* name, std::initializer_list<gm::Value> args = {}) {
  int id = -1;
  Code_Function_Find(name, &id);
  std::vector<ScriptValue*> pointers;
  for (const gm::Value& arg : args) pointers.push_back(const_cast<ScriptValue*>(&arg.Get()));
  gm::Value result;
  VM_CallBuiltin(Globals(), Globals(), result.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
  return result;
}
// Moves the mouse onto a room position of view 0 (the null window's client area shows view 0 at
// its port, the view scaled to the port's size), and presses or releases the left button there;
// delivered with the next frame's messages.
inline void Mouse(WindowMessageKind kind, double roomX, double roomY) {
  auto* const window = dynamic_cast<CNullWindow*>(HostWindow_Backend());
  if (!window) return;
  CInstance* const g = Globals();
  const auto toWindow = [&](double room, const char* view, const char* viewSize, const char* port,
                            const char* portSize) {
    const double scale = Builtin(g, portSize, 0) / Builtin(g, viewSize, 0);
    return static_cast<int32_t>(std::lround(Builtin(g, port, 0) + (room - Builtin(g, view, 0)) * scale));
  };
  WindowMessage message;
  message.kind = kind;
  message.code = kind == WindowMessageKind::MouseMove ? 0 : 1;
  message.x = toWindow(roomX, "view_xview", "view_wview", "view_xport", "view_wport");
  message.y = toWindow(roomY, "view_yview", "view_hview", "view_yport", "view_hport");
  window->Inject(message);
}

// Runs an event of an instance through its table entry.
inline void RunEvent(int entry, CInstance* self) { gm::Code(entry, self, self); }

// A menu page made at the view's corner, as the game makes them.
inline CInstance* OpenPage(int object) {
  CInstance* const g = Globals();
  return Make(Builtin(g, "view_xview", 0), Builtin(g, "view_yview", 0), object);
}

// The slot of the button with that sprite in the navigable level, or -1.
inline int SlotOf(int sprite) {
  for (int i = static_cast<int>(Global(kGlobal_MinButton)); i <= static_cast<int>(Global(kGlobal_MaxButton)); ++i) {
    if (Button(i) && Sprite(Button(i)) == sprite) return i;
  }
  return -1;
}

// Every button of the model is in place and pressable.
inline bool ButtonsReady() {
  bool any = false;
  for (int i = 0; i < 32; ++i) {
    CInstance* const button = Button(i);
    if (!button) continue;
    any = true;
    if (Slot(button, kSlot_ready) < 0.5) return false;
  }
  return any;
}

// Sounds requested in a frame range (inclusive), in order.
inline std::vector<int> SoundsIn(int first, int last) {
  std::vector<int> found;
  for (const auto& [frame, sound] : Seen().sounds) {
    if (frame >= first && frame <= last) found.push_back(sound);
  }
  return found;
}
// The frames in which a sound was requested.
inline std::vector<int> FramesOf(int sound) {
  std::vector<int> frames;
  for (const auto& [frame, played] : Seen().sounds) {
    if (played == sound) frames.push_back(frame);
  }
  return frames;
}

// Adds a line "name value" to the run's report.
inline void Note(const std::string& name, const std::string& value) { Seen().report += name + " " + value + "\n"; }
inline void Note(const std::string& name, double value) {
  char number[64];
  std::snprintf(number, sizeof number, "%.10g", value);
  Note(name, std::string(number));
}

// Runs the game in a child with the stand-ins; the callback gets each frame's number (also kept
// in Seen().frame for the next frame's records) and returns false to end the run. Returns the
// run's report (Note), or how the child ended.
inline std::string Play(const std::function<bool(int frame)>& afterFrame, GameRunOptions options = {}) {
  return GameRun_InChild([&] {
    UseStandIns();
    Seen().frame = 1;
    GameRun_Play(options, [&](int frame) {
      const bool more = afterFrame(frame);
      Seen().frame = frame + 1;
      return more;
    });
    return Seen().report.empty() ? std::string("(nothing noted)") : Seen().report;
  });
}

// Sets an input mask global (ControlChange, ControlCode) for the next step only.
class CInput {
 public:
  // Call at the start of every frame callback: clears what was set for the step just played.
  void Tick() {
    for (const int slot : m_set) SetGlobal(slot, 0);
    m_set.clear();
  }
  void Press(int slot, int bits) {
    SetGlobal(slot, bits);
    m_set.push_back(slot);
  }

 private:
  std::vector<int> m_set;
};

}  // namespace menutest
