// The in-process game runs of the game's suites.
#include "tools/RunSupport/GameRun.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>

#include <SDL.h>
#include "Files/Code/Array.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceWorld.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Trace.h"
#include "Files/Code/Variable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/Runner.h"
#include "Win32/WinMain.h"
#include "host/gpu/gl/GLDevice.h"
#include "host/window/sdl/SdlEvents.h"
#include "host/window/sdl/SdlWindow.h"
#include "tools/RunSupport/BuiltinCall.h"
#include "tools/RunSupport/FakeClock.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// The observer sets this before it calls the run's callback, so the callback after frame 3 reads
// 3, and so does game code running inside frame 4.
int g_framesDone = 0;

// The table entries a run replaces, and the copy of the game's table that carries them.
const std::vector<std::pair<std::string, void*>>* g_entriesForRun = nullptr;
// Lives at file scope because the link keeps a bare pointer into it after FillLinkForRun has
// returned.
std::vector<CompiledFunctionEntry> g_tableForRun;
// The game's own table, noted before any entry is replaced. It stays null with a count of 0 until
// the link is filled, so GameRun_OriginalEntry finds nothing before then.
const CompiledFunctionEntry* g_gameTable = nullptr;
int g_gameTableCount = 0;

}  // namespace

// Every program that plays a game links one, but a program may take this file from the library
// without playing: a linker that looks back through the archives takes it for an inline function
// it happens to define (lld does, for the standard library's). A weak reference keeps such a
// program linking; a run without a game plays nothing.
[[gnu::weak]] CompiledGameLink* CompiledGame_FillLink(CompiledGameLink* link);

namespace {

// The hook GameRun_Play gives to the runner. The game fills the link first; only then can its
// table be noted, copied and swapped for the copy with this run's replacements.
CompiledGameLink* FillLinkForRun(CompiledGameLink* link) {
  if (!CompiledGame_FillLink) return nullptr;
  CompiledGame_FillLink(link);
  g_gameTable = link->functions;
  g_gameTableCount = link->functionCount;
  if (!g_entriesForRun || g_entriesForRun->empty()) return link;
  // Replacements go into a copy, so the game's own table keeps its functions for
  // GameRun_OriginalEntry. The copy has the same length, which is why link->functionCount needs no
  // change.
  g_tableForRun.assign(link->functions, link->functions + link->functionCount);
  for (const auto& [name, function] : *g_entriesForRun) {
    // The search goes on after a match, so each entry bearing the name is replaced. A name that
    // matches none changes nothing, and of two replacements with one name the later wins.
    for (CompiledFunctionEntry& entry : g_tableForRun) {
      if (name == entry.name) entry.function = function;
    }
  }
  link->functions = g_tableForRun.data();
  return link;
}

// Writes bytes as the game's save file, making its folder; false when it cannot.
bool PlaceSave(const std::string& bytes) {
  const std::string path = GameRun_SaveFilePath();
  if (path.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush comes before the verdict because a stream may hold the bytes in its buffer, and a
  // full disk would show only when they are written out.
  return !error && static_cast<bool>(out.flush());
}

// In a run that draws only asked frames: one frame a second is drawn whole all the same, so a
// fault of the rasteriser's input is not hidden for a whole play.
constexpr int kFramesBetweenDrawnFrames = 60;
// At file scope so that GameRun_DrawNextFrame, which has no observer at hand, can set it from
// inside a callback.
bool g_drawNextFrame = false;

// Counts the frames of a run, hands each to the callback and posts the quit. It is installed from
// constructor to destructor, and holds the callback and the start save by reference, so both must
// outlive it.
class CCallbackObserver final : public CFrameObserver {
 public:
  CCallbackObserver(const GameFrameCallback& callback, int limit, const std::string& startSave, bool drawAskedOnly)
      : m_callback(callback), m_limit(limit), m_startSave(startSave), m_drawAskedOnly(drawAskedOnly) {
    m_previous = WinMain_SetFrameObserver(this);
    g_drawNextFrame = false;
    // AfterFrame only decides about the frame that follows, so the first frame's drawing has to be
    // settled here.
    DrawOrDiscardNextFrame();
  }
  ~CCallbackObserver() override {
    WinMain_SetFrameObserver(m_previous);
    GL_SetRasterDiscard(false);
  }
  void AfterFrame() override {
    // The callback must run first: it may ask for the next frame, and the choice below counts from
    // the m_frame that Answer has just advanced.
    Answer();
    DrawOrDiscardNextFrame();
  }
  bool NoStartSave() const { return m_noStartSave; }

 private:
  // Frame m_frame + 1 is drawn when asked, when it is a whole second's frame, or in every run
  // that does not draw only asked frames.
  void DrawOrDiscardNextFrame() {
    // With asked frames only, after frame 59 the sum is 60 and the remainder 0, so frame 60 is
    // drawn unasked; after frame 60 it is 61, and frame 61 is drawn only on request.
    const bool drawn = !m_drawAskedOnly || g_drawNextFrame || (m_frame + 1) % kFramesBetweenDrawnFrames == 0;
    GL_SetRasterDiscard(!drawn);
    // A request holds for one frame; a callback that wants several in a row asks after each.
    g_drawNextFrame = false;
  }
  void Answer() {
    ++m_frame;
    g_framesDone = m_frame;
    // Frames may still finish between the posted quit and the end of the loop. They are counted,
    // but the callback is not called again.
    if (m_done) return;
    // The save is placed before the callback of frame 1, which therefore already finds the file
    // there.
    if (m_frame == 1 && !m_startSave.empty() && !PlaceSave(m_startSave)) {
      std::fprintf(stderr, "GameRun: the start save cannot be written to \"%s\"\n", GameRun_SaveFilePath().c_str());
      m_noStartSave = m_done = true;
      PostQuit();
      return;
    }
    // The callback comes first in the test, so it also sees the last allowed frame: with a limit
    // of 3 it gets 1, 2 and 3, and the run ends even if it returned true for 3.
    if (!m_callback(m_frame) || m_frame >= m_limit) {
      m_done = true;
      PostQuit();
    }
  }

  const GameFrameCallback& m_callback;
  int m_limit;
  const std::string& m_startSave;
  bool m_drawAskedOnly;
  int m_frame = 0;
  bool m_done = false;
  bool m_noStartSave = false;
  CFrameObserver* m_previous;
};

// Reads the child's report and standard error pipes to their ends together: a child that fills
// one while the parent waited on the other would never end.
std::array<std::string, 2> ReadBoth(int report, int errors) {
  std::array<std::string, 2> texts;
  pollfd fds[2] = {{report, POLLIN, 0}, {errors, POLLIN, 0}};
  for (int open = 2; open > 0;) {
    // Waits without a time limit. A signal only restarts the wait; another failure ends the
    // reading with what has arrived so far.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed write end may show only as a hang-up,
      // and the read then returns 0 and retires the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        texts[i].append(chunk, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;  // poll passes over it from now on
        --open;
      }
    }
  }
  return texts;
}

}  // namespace

// Everything WinMain will look at is set up before it is called: the link hook, the environment,
// the clock and the observer. They are locals that last until after WinMain returns, and are then
// undone in reverse order.
int GameRun_Play(const GameRunOptions& options, const GameFrameCallback& afterFrame) {
  g_entriesForRun = &options.entries;
  g_framesDone = 0;
  Runner_SetCompiledGame(FillLinkForRun);
  TempFolder folder;
  const bool onDisplay = !options.display.empty();
  // GL and an X display both need a real SDL window, so either brings in the SDL back end even
  // when sdlWindow is false.
  const ScopedEnv window{"QUORVEL_WINDOW", options.gl || options.sdlWindow || onDisplay ? "sdl" : "null"};
  const ScopedEnv video{"SDL_VIDEODRIVER", onDisplay ? "x11" : "offscreen"};
  // Optional so that DISPLAY is touched only when a display was asked for, while the setting still
  // lasts to the end of the function.
  std::optional<ScopedEnv> x11;
  if (onDisplay) x11.emplace("DISPLAY", options.display.c_str());
  // gl is tested first, so it wins when recording is set as well.
  const ScopedEnv gpu{"QUORVEL_GPU", options.gl ? "gl" : options.recording ? "recording" : "null"};
  const ScopedEnv audio{"QUORVEL_AUDIO", options.audio.c_str()};
  const ScopedEnv openal{"ALSOFT_DRIVERS", "null"};
  const ScopedEnv input{"QUORVEL_INPUT", options.sdlInput ? "sdl" : "null"};
  const ScopedEnv dialog{"QUORVEL_DIALOG", "null"};
  const ScopedEnv dataHome{"XDG_DATA_HOME",
                           options.dataHome.empty() ? folder.At("data").c_str() : options.dataHome.c_str()};
  CFakeClock clock;
  clock.SkipTheSleepMargin();
  const CCallbackObserver observer(afterFrame, options.frameLimit, options.startSave,
                                   options.gl && options.drawAskedFramesOnly);
  // The pointers borrow the text of options.arguments, which the caller keeps alive for the whole
  // call. The first item stands where a program's own name is expected.
  std::vector<const char*> argv{"game"};
  for (const std::string& argument : options.arguments) argv.push_back(argument.c_str());
  const int status = WinMain(static_cast<int>(argv.size()), argv.data());
  // A start save that failed outranks WinMain's status, which would otherwise look like an
  // ordinary quit.
  return observer.NoStartSave() ? kGameRunNoStartSave : status;
}

void GameRun_DrawNextFrame() { g_drawNextFrame = true; }

std::string GameRun_WriteByBuiltin(const char* builtin, const std::string& name) {
  int id = -1;
  // The lookup's answer and the id are both checked, since the id starts at -1 and a negative one
  // cannot be called.
  if (!Code_Function_Find(builtin, &id) || id < 0) return "";
  Builtin_CallId(id, {name});
  char path[4096];
  if (!LoadSave_ResolveSavePath(path, sizeof path, name.c_str()) || path[0] == '\0') return "";
  return path;
}

std::string GameRun_SaveFilePath() {
  char path[4096];
  if (!LoadSave_ResolveSavePath(path, sizeof path, "game_files_folder")) return "";
  return std::string(path) + "/game_save.sav";
}

std::string GameRun_InChild(const std::function<std::string()>& body, std::string* errorsSaid) {
  int report[2], errors[2];
  if (pipe(report) != 0 || pipe(errors) != 0) return "child ended: no pipe";
  // Text still in the stdio buffers would be copied by the fork and written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    close(errors[0]);
    dup2(errors[1], STDERR_FILENO);
    const std::string text = body();
    // A pipe may take less than it is offered, so the rest is sent from where the last write
    // stopped.
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(report[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    std::fflush(nullptr);
    // Leaves without running the exit handlers and static destructors inherited from the parent.
    // It does not flush stdio either, hence the flush above.
    std::_Exit(0);
  }
  // The parent's copies of the write ends have to go: while one is open the pipe never reports its
  // end, and ReadBoth would wait forever.
  close(report[1]);
  close(errors[1]);
  // The pipes are emptied before waitpid, because a child blocked on a full pipe would never exit
  // to be waited for.
  const auto [text, said] = ReadBoth(report[0], errors[0]);
  if (errorsSaid) *errorsSaid = said;
  close(report[0]);
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // An empty report counts as a failure even after a clean exit: a body that returns "" gives
  // "child ended: status 0". A body must therefore always return some text.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty()) return text;
  std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "status " + std::to_string(WEXITSTATUS(status));
  return "child ended: " + how + "\n" + text + "\n" + said;
}

void GameRun_GoToRoom(int room) { NewRoom = room; }
int GameRun_Room() { return g_RunRoomIndex; }

std::vector<CInstance*> GameRun_Instances(int objectIndex) {
  // Asked twice: with no buffer to learn the count, then with a vector of exactly that size. A
  // count of zero or less gives an empty vector.
  const int count = CoreWorld().ObjectInstances(objectIndex, 0, nullptr, 0);
  std::vector<CInstance*> out(static_cast<size_t>(count > 0 ? count : 0));
  if (count > 0) CoreWorld().ObjectInstances(objectIndex, 0, out.data(), count);
  return out;
}

CInstance* GameRun_First(int objectIndex) {
  const std::vector<CInstance*> all = GameRun_Instances(objectIndex);
  return all.empty() ? nullptr : all.front();
}

CInstance* GameRun_Find(int id) { return Instance_FindById(id); }

namespace {
std::string TextOf(const ScriptValue* value) {
  if (!value) return "<none>";
  if (value->Kind() == VALUE_STRING) {
    const char* const text = ScriptValue_GetStringText(value);
    return text ? text : "";
  }
  if (value->Kind() == VALUE_REAL) {
    char number[64];
    // Ten significant digits, without trailing zeros: 3.0 reads "3" and one third reads
    // "0.3333333333".
    std::snprintf(number, sizeof number, "%.10g", value->real);
    return number;
  }
  return "<kind " + std::to_string(value->Kind()) + ">";
}
double RealOf(const ScriptValue* value) {
  // These cases read as 0 here and never reach ScriptValue_GetReal.
  if (!value || value->Kind() == VALUE_UNDEFINED || value->Kind() == VALUE_UNSET) return 0.0;
  return ScriptValue_GetReal(value);
}
}  // namespace

double GameRun_SlotReal(CInstance* instance, int slot) {
  return instance ? RealOf(Variable_InstanceSlot(instance, slot)) : 0.0;
}
std::string GameRun_SlotText(CInstance* instance, int slot) {
  return instance ? TextOf(Variable_InstanceSlot(instance, slot)) : "<no instance>";
}
double GameRun_SlotElement(CInstance* instance, int slot, int index) {
  ScriptValue* const variable = instance ? Variable_InstanceSlot(instance, slot) : nullptr;
  if (!variable) return 0.0;
  ScriptValue element;
  element.i64 = 0;
  element.flags = 0;
  element.kind = VALUE_UNDEFINED;
  if (!Variable_ReadIndexed(&element, variable, index)) return 0.0;
  const double real = RealOf(&element);
  // Released only after the real has been taken from it, since the element may hold a string or
  // another counted value.
  ScriptValue_FreeToUndefined(&element);
  return real;
}
ScriptValue* GameRun_Global(int slot) { return Variable_GlobalObject()->GetSlot(slot); }
double GameRun_GlobalReal(int slot) { return RealOf(GameRun_Global(slot)); }
std::string GameRun_GlobalText(int slot) { return TextOf(GameRun_Global(slot)); }

double GameRun_BuiltinReal(CInstance* instance, const char* name, int arrayIndex) {
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  // Any negative index is passed as INT32_MIN, so the default -1 and a -5 mean the same; 0 and
  // above go through unchanged.
  Variable_GetValue(instance, Code_Variable_Find(name), arrayIndex < 0 ? INT32_MIN : arrayIndex, &value);
  const double real = RealOf(&value);
  ScriptValue_FreeToUndefined(&value);
  return real;
}

void* GameRun_OriginalEntry(const char* name) {
  // Searches the game's table and not the run's copy, so a test double can call the very function
  // it stands in for.
  for (int i = 0; i < g_gameTableCount; ++i) {
    if (!std::strcmp(g_gameTable[i].name, name)) return g_gameTable[i].function;
  }
  return nullptr;
}

int GameRun_FramesDone() { return g_framesDone; }

namespace {

// The most built-ins one process can record. A built-in's body is not told its own name, so each
// recorded one needs a separate function, made at compile time.
constexpr int kRecordSlots = 32;

struct RecordSlot {
  std::string name;
  BuiltinFunctionBody original = nullptr;
};
RecordSlot g_recordSlots[kRecordSlots];
int g_recordSlotsUsed = 0;
std::vector<GameRunCall> g_calls;

std::string CallValueText(const ScriptValue& value) {
  switch (value.Kind()) {
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
      return "undefined";
    case VALUE_STRING:
      // The quotes keep the string "5" apart from the real 5 in a recorded line.
      return "\"" + TextOf(&value) + "\"";
    default:
      return TextOf(&value);
  }
}

// The body installed for the built-in in this slot. The original runs first, so the arguments are
// printed as it left them, and a recorded call made within it is listed before the outer one.
template <int Slot>
void RecordingBody(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  g_recordSlots[Slot].original(result, self, other, argc, args);
  std::string text = g_recordSlots[Slot].name + "(";
  for (int i = 0; i < argc; ++i) text += (i ? ", " : "") + CallValueText(args[i]);
  text += ") -> " + CallValueText(result);
  // During frame 5 the count is still 4, so the call is filed under 5. A call made from the
  // callback after frame 5 is filed under 6.
  g_calls.push_back({g_framesDone + 1, text});
}

template <int... Slots>
constexpr std::array<BuiltinFunctionBody, sizeof...(Slots)> RecordingBodies(std::integer_sequence<int, Slots...>) {
  return {&RecordingBody<Slots>...};
}
constexpr auto kRecordingBodies = RecordingBodies(std::make_integer_sequence<int, kRecordSlots>());

}  // namespace

void GameRun_RecordCalls(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    bool recorded = false;
    // Recording a name twice would take the first recording body for the original, and each call
    // would then be listed twice.
    for (int i = 0; i < g_recordSlotsUsed; ++i) recorded = recorded || g_recordSlots[i].name == name;
    if (recorded) continue;
    int id = -1;
    if (!Code_Function_Find(name, &id) || id < 0 || g_recordSlotsUsed >= kRecordSlots) {
      std::fprintf(stderr, "GameRun_RecordCalls: cannot record %s\n", name);
      std::abort();
    }
    RecordSlot& slot = g_recordSlots[g_recordSlotsUsed];
    slot.name = name;
    // The original has to be fetched before the replacement, or the slot would hold its own
    // recording body and call itself without end.
    Code_Function_GetInfo(id, nullptr, &slot.original, nullptr);
    Code_Function_Replace(name, kRecordingBodies[static_cast<size_t>(g_recordSlotsUsed)]);
    ++g_recordSlotsUsed;
  }
}

const std::vector<GameRunCall>& GameRun_Calls() { return g_calls; }
void GameRun_ClearCalls() { g_calls.clear(); }

double GameRun_CallReal(const char* name, const std::vector<double>& args, CInstance* self) {
  int id = -1;
  if (!Code_Function_Find(name, &id) || id < 0) return 0.0;
  std::vector<builtin_test::CValue> values;
  // The pointers below aim into this vector, so it must not reallocate while it grows.
  values.reserve(args.size());
  std::vector<ScriptValue*> pointers;
  for (const double arg : args) pointers.push_back(&values.emplace_back(arg).v);
  const builtin_test::CValue result = Builtin_CallId(id, pointers, self);
  return RealOf(&result.v);
}

std::string GameRun_Caller() {
  const TraceFrame* const head = Trace_Head();
  return head && head->name ? head->name : "";
}

int GameRun_Create(int objectIndex, double x, double y) {
  // Positions are narrowed to float, so a large one can be rounded: 16777217 becomes 16777216.
  return Instance_Create(static_cast<float>(x), static_cast<float>(y), objectIndex);
}

namespace {
// Shared by the slot and global setters. Without an index the variable's whole value is replaced,
// an array included; with one, only that element is written.
void WriteReal(ScriptValue* variable, double value, int arrayIndex) {
  if (!variable) return;
  if (arrayIndex < 0) {
    // The old value is released and the kind reset before the real goes in, so nothing the
    // variable held is leaked or misread.
    ScriptValue_Free(variable);
    variable->flags = 0;
    variable->kind = VALUE_UNDEFINED;
    ScriptValue_SetReal(variable, value);
    return;
  }
  ScriptValue element;
  element.i64 = 0;
  element.flags = 0;
  element.kind = VALUE_UNDEFINED;
  ScriptValue_SetReal(&element, value);
  Variable_WriteIndexed(variable, &element, arrayIndex);
}
}  // namespace

void GameRun_SetSlot(CInstance* instance, int slot, double value, int arrayIndex) {
  if (instance) WriteReal(Variable_InstanceSlot(instance, slot), value, arrayIndex);
}
void GameRun_SetGlobal(int slot, double value, int arrayIndex) { WriteReal(GameRun_Global(slot), value, arrayIndex); }

void GameRun_SetBuiltin(CInstance* instance, const char* name, double value, int arrayIndex) {
  ScriptValue real;
  real.i64 = 0;
  real.flags = 0;
  real.kind = VALUE_UNDEFINED;
  ScriptValue_SetReal(&real, value);
  Variable_SetValue(instance, Code_Variable_Find(name), arrayIndex < 0 ? INT32_MIN : arrayIndex, &real);
}

// ---- Input ----

namespace {
// A run that cannot push its input is set up wrong: it says so and ends the program (the tools
// and the tests alike).
[[noreturn]] void SetUpFault(const std::string& what) {
  std::fprintf(stderr, "game run: %s\n", what.c_str());
  std::abort();
}

// The scan code whose key makes that virtual-key code, through the SDL back end's own mapping.
SDL_Scancode ScancodeOf(int virtualKey) {
  for (int code = SDL_SCANCODE_A; code < SDL_NUM_SCANCODES; ++code) {
    const auto scancode = static_cast<SDL_Scancode>(code);
    bool extended = false;
    // The first scan code that fits is taken when several keys share a virtual key. The extended
    // flag is required by the call but not used here.
    if (SdlEvents_VirtualKey(scancode, SDL_GetKeyFromScancode(scancode), &extended) == virtualKey) return scancode;
  }
  SetUpFault("no SDL key makes virtual key " + std::to_string(virtualKey));
}

uint32_t WindowId() {
  SDL_Window* const window = SdlWindow_Native();
  if (!window) SetUpFault("input is pushed as SDL events: the run needs sdlWindow");
  return SDL_GetWindowID(window);
}

// A pad's handle is its index in this list. Pads are only ever appended, so a handle stays valid
// for the rest of the process.
std::vector<SDL_GameController*>& Pads() {
  static std::vector<SDL_GameController*> pads;
  return pads;
}
}  // namespace

void GameRun_PushKey(int virtualKey, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = WindowId();
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = ScancodeOf(virtualKey);
  // The key symbol comes from the same scan code, so the two fields describe one key under the
  // current layout, just as ScancodeOf paired them.
  event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
  SDL_PushEvent(&event);
}

void GameRun_PushMouseButton(int button, bool down, int x, int y) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = WindowId();
  motion.motion.x = x;
  motion.motion.y = y;
  SDL_PushEvent(&motion);
  SDL_Event event{};
  event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.windowID = motion.motion.windowID;
  // SDL numbers the middle button 2 and the right one 3, the reverse of this function's numbers,
  // so they are mapped by name. Any other number counts as the left button.
  event.button.button = static_cast<uint8_t>(button == 2   ? SDL_BUTTON_RIGHT
                                             : button == 3 ? SDL_BUTTON_MIDDLE
                                                           : SDL_BUTTON_LEFT);
  event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = 1;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

int GameRun_AttachPad() {
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index < 0) {
    SetUpFault(std::string("cannot attach a virtual pad: ") + SDL_GetError());
  }
  // The index is SDL's device index, which serves only to open the pad. What the caller gets is
  // the position in Pads(): 0 for the first pad, 1 for the second.
  SDL_GameController* const pad = SDL_GameControllerOpen(index);
  if (!pad) {
    SetUpFault(std::string("cannot open the virtual pad: ") + SDL_GetError());
  }
  Pads().push_back(pad);
  return static_cast<int>(Pads().size()) - 1;
}

void GameRun_SetPadAxis(int pad, int axis, double value) {
  // The checked at() throws for a handle that was never given out; a negative one turns into a
  // huge index and throws too.
  SDL_Joystick* const stick = SDL_GameControllerGetJoystick(Pads().at(static_cast<size_t>(pad)));
  // SDL's controllers count y positive downwards, like the screen.
  const double clamped = value < -1 ? -1 : value > 1 ? 1 : value;
  // Each side has its own scale because a Sint16 runs from -32768 to 32767: -1 gives -32768, 1
  // gives 32767, and 0.5 is cut to 16383.
  SDL_JoystickSetVirtualAxis(stick, axis, static_cast<Sint16>(clamped < 0 ? clamped * 32768 : clamped * 32767));
}

void GameRun_SetPadButton(int pad, int button, bool down) {
  SDL_Joystick* const stick = SDL_GameControllerGetJoystick(Pads().at(static_cast<size_t>(pad)));
  SDL_JoystickSetVirtualButton(stick, button, down ? SDL_PRESSED : SDL_RELEASED);
}
