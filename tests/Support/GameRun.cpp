// The in-process game runs of the game's suites.
#include "Support/GameRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceWorld.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Runner.h"
#include "Support/FakeClock.h"
#include "Support/ScopedEnv.h"
#include "Support/TempFolder.h"
#include "Win32/WinMain.h"

namespace {

// Registers itself for its own lifetime and puts the previous observer back at the end. It keeps
// only a reference to the callback, which must therefore outlive it.
class CCallbackObserver final : public CFrameObserver {
 public:
  CCallbackObserver(const GameFrameCallback& callback, int limit) : m_callback(callback), m_limit(limit) {
    m_previous = WinMain_SetFrameObserver(this);
  }
  ~CCallbackObserver() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    ++m_frame;
    // Frames that still come after PostQuit are counted but do not reach the callback, and the
    // quit is posted once.
    if (m_done) return;
    // The callback runs before the limit is checked, so with a limit of 3 it still sees frame 3
    // and then the run ends.
    if (!m_callback(m_frame) || m_frame >= m_limit) {
      m_done = true;
      PostQuit();
    }
  }

 private:
  const GameFrameCallback& m_callback;
  int m_limit;
  int m_frame = 0;
  bool m_done = false;
  CFrameObserver* m_previous;
};

// Reads until end of file, which comes only when every write end of the pipe is closed, the
// reader's own copy included.
std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  return text;
}

}  // namespace

int GameRun_Play(const GameRunOptions& options, const GameFrameCallback& afterFrame) {
  Runner_SetCompiledGame(CompiledGame_FillLink);
  // Declared before the settings that name it, so it is destroyed after them.
  TempFolder folder;
  const ScopedEnv window{"QUORVEL_WINDOW", options.gl ? "sdl" : "null"};
  const ScopedEnv video{"SDL_VIDEODRIVER", "offscreen"};
  const ScopedEnv gpu{"QUORVEL_GPU", options.gl ? "gl" : "null"};
  const ScopedEnv audio{"QUORVEL_AUDIO", options.audio.c_str()};
  const ScopedEnv openal{"ALSOFT_DRIVERS", options.openalDrivers.c_str()};
  const ScopedEnv input{"QUORVEL_INPUT", "null"};
  const ScopedEnv dialog{"QUORVEL_DIALOG", "null"};
  const ScopedEnv dataHome{"XDG_DATA_HOME", folder.At("data").c_str()};
  const CFakeClock clock;
  const CCallbackObserver observer(afterFrame, options.frameLimit);
  std::vector<const char*> argv{"game"};
  // The pointers lead into options.arguments, which stays unchanged until WinMain returns.
  for (const std::string& argument : options.arguments) argv.push_back(argument.c_str());
  return WinMain(static_cast<int>(argv.size()), argv.data());
}

std::string GameRun_InChild(const std::function<std::string()>& body) {
  int report[2], errors[2];
  if (pipe(report) != 0 || pipe(errors) != 0) return "child ended: no pipe";
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    close(errors[0]);
    dup2(errors[1], STDERR_FILENO);
    const std::string text = body();
    // A write may take only part of the text, so the loop goes on from where the last one stopped.
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(report[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    std::fflush(nullptr);
    // Leaves without the exit handlers and static destructors that the child inherited from the
    // test program.
    std::_Exit(0);
  }
  // With these write ends left open here, ReadAll would never reach the end of either pipe.
  close(report[1]);
  close(errors[1]);
  std::string text = ReadAll(report[0]);
  const std::string said = ReadAll(errors[0]);
  close(report[0]);
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // An empty report counts as a failure even after a normal exit: a body that returns "" gives
  // "child ended: status 0" and the error output.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty()) return text;
  std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "status " + std::to_string(WEXITSTATUS(status));
  return "child ended: " + how + "\n" + text + "\n" + said;
}

void GameRun_GoToRoom(int room) { NewRoom = room; }
int GameRun_Room() { return g_RunRoomIndex; }

std::vector<CInstance*> GameRun_Instances(int objectIndex) {
  // The first call, without a buffer, only asks for the count; the second fills a vector of that
  // size. A count of zero or less gives an empty vector.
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
    // Whole numbers come out without a decimal point: 3.0 reads "3" and 0.5 reads "0.5".
    std::snprintf(number, sizeof number, "%.10g", value->real);
    return number;
  }
  return "<kind " + std::to_string(value->Kind()) + ">";
}
double RealOf(const ScriptValue* value) {
  // A missing or unset slot reads 0, like an undefined one; all other kinds go through
  // ScriptValue_GetReal.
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
ScriptValue* GameRun_Global(int slot) { return Variable_GlobalObject()->GetSlot(slot); }
double GameRun_GlobalReal(int slot) { return RealOf(GameRun_Global(slot)); }
std::string GameRun_GlobalText(int slot) { return TextOf(GameRun_Global(slot)); }

double GameRun_BuiltinReal(CInstance* instance, const char* name, int arrayIndex) {
  ScriptValue value;
  // Starts out undefined, so that if the lookup writes nothing the result is 0.
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  // Any negative index, the default -1 included, is passed on as INT32_MIN.
  Variable_GetValue(instance, Code_Variable_Find(name), arrayIndex < 0 ? INT32_MIN : arrayIndex, &value);
  const double real = RealOf(&value);
  // Freed only after the number has been taken out of it.
  ScriptValue_FreeToUndefined(&value);
  return real;
}
