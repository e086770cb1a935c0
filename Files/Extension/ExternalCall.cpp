#include "Files/Extension/ExternalCall.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Files/Async/Async.h"
#include "Files/Code/Console.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/StartupList.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

namespace {

// One defined function.
struct ExternalFunction {
  std::string libraryPath;  // as resolved
  void* module = nullptr;   // cleared by DLL_Free
  std::string functionName;
  void* entry = nullptr;
  bool decorated = false;  // found only as "_name@bytes": callee-pops
  int argc = 0;
  int argKinds[kExternalMaxArguments] = {};
  int resultKind = EXTERNAL_REAL;
};

std::vector<std::unique_ptr<ExternalFunction>> g_functions;
bool g_callsDisabled = false;

// The save area's copy hides the program's own; a name found in neither is opened as given.
std::string ResolveLibraryPath(const char* name) {
  char buffer[kExternalPathBytes] = {};
  if (LoadSave_SaveFileExists(name)) {
    LoadSave_ResolveSavePath(buffer, sizeof buffer, name);
    return buffer;
  }
  if (LoadSave_BundleFileExists(name)) {
    LoadSave_ResolveBundlePath(buffer, sizeof buffer, name);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%s", name);
  return buffer;
}

// Opens a library with the current directory kept: a library's start-up may change it.
void* OpenLibrary(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  errno = 0;
  void* const module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const int error = errno;
  if (cwd != nullptr && chdir(cwd.get()) != 0) {
    g_MessageConsole->Output("EXTERNAL: [%s] could not return to the folder %s\n", path.c_str(), cwd.get());
  }
  if (module == nullptr) {
    g_MessageConsole->Output("LoadLibraryA failed with error code %d\n", error);
    const char* const reason = dlerror();
    g_MessageConsole->Output("EXTERNAL: [%s] %s\n", path.c_str(), reason ? reason : "cannot be opened");
  }
  return module;
}

// Releases what the value held and makes it the real.
void SetReal(ScriptValue* value, double real) {
  ScriptValue_FreeToUndefined(value);
  value->kind = VALUE_REAL;
  value->real = real;
}

// The engine entry points handed to a library's "RegisterCallbacks" function.
using RegisterCallbacksFunction = void (*)(void*, void*, void*, void*);

// ---- Calls ----
// On this platform the caller-pops and callee-pops forms are one calling convention, so both
// forms share these bodies; the native types of every argument and of the result must match
// the definition exactly, which the templates below spell out for each signature.

struct Marshalled {
  double reals[kExternalMaxArguments];
  const char* texts[kExternalMaxArguments];
};

// Calls with the first 0..4 arguments, each a double or a text as its kind says: 31 signatures
// per result type, built one argument at a time.
template <typename R, typename... Done>
R CallMixed(void* entry, const ExternalFunction& f, const Marshalled& m, Done... done) {
  constexpr int i = sizeof...(Done);
  if constexpr (i < kExternalMaxMixedArguments) {
    if (i < f.argc) {
      if (f.argKinds[i] == EXTERNAL_STRING) return CallMixed<R>(entry, f, m, done..., m.texts[i]);
      return CallMixed<R>(entry, f, m, done..., m.reals[i]);
    }
  }
  return reinterpret_cast<R (*)(Done...)>(entry)(done...);
}

template <size_t>
using Real = double;

template <typename R, size_t... I>
R CallRealsN(void* entry, const double* reals, std::index_sequence<I...>) {
  return reinterpret_cast<R (*)(Real<I>...)>(entry)(reals[I]...);
}

// Calls with 5..16 arguments, all doubles.
template <typename R, size_t N = kExternalMaxMixedArguments + 1>
R CallReals(void* entry, int argc, const double* reals) {
  if constexpr (N < kExternalMaxArguments) {
    if (static_cast<size_t>(argc) != N) return CallReals<R, N + 1>(entry, argc, reals);
  }
  return CallRealsN<R>(entry, reals, std::make_index_sequence<N>());
}

template <typename R>
R Call(const ExternalFunction& f, const Marshalled& m) {
  if (f.argc <= kExternalMaxMixedArguments) return CallMixed<R>(f.entry, f, m);
  return CallReals<R>(f.entry, f.argc, m.reals);
}

}  // namespace

int DLL_Define(const char* libraryPath, const char* functionName, int callType, int argc, const int* argKinds,
               int resultKind) {
  if (libraryPath == nullptr || functionName == nullptr) return -1;
  if (argc > kExternalMaxArguments) {
    g_RunnerLog->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n",
                        functionName, argc);
    return -1;
  }
  if (argc < 0) argc = 0;
  bool anyString = false;
  for (int i = 0; i < argc && argKinds != nullptr; ++i) anyString |= argKinds[i] == EXTERNAL_STRING;
  if (argc > kExternalMaxMixedArguments && anyString) {
    g_RunnerLog->Output("ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n",
                        functionName);
    return -1;
  }

  const std::string path = ResolveLibraryPath(libraryPath);
  void* module = nullptr;
  for (auto it = g_functions.rbegin(); it != g_functions.rend(); ++it) {
    if ((*it)->libraryPath == path) {
      module = (*it)->module;
      break;
    }
  }
  const bool opened = module == nullptr;
  if (opened) module = OpenLibrary(path);
  if (module == nullptr) return -1;

  auto f = std::make_unique<ExternalFunction>();
  f->libraryPath = path;
  f->module = module;
  f->functionName = functionName;
  f->entry = dlsym(module, functionName);
  if (f->entry == nullptr) {
    int argumentBytes = 0;
    for (int i = 0; i < argc; ++i) argumentBytes += (argKinds != nullptr && argKinds[i] == EXTERNAL_STRING) ? 4 : 8;
    const std::string decorated = "_" + f->functionName + "@" + std::to_string(argumentBytes);
    f->entry = dlsym(module, decorated.c_str());
    f->decorated = true;
  }
  if (f->entry == nullptr) {
    // The table stays unchanged, so a library opened for this definition alone is closed again.
    if (opened) dlclose(module);
    return -1;
  }
  f->argc = argc;
  for (int i = 0; i < argc; ++i) {
    f->argKinds[i] = (argKinds != nullptr && argKinds[i] == EXTERNAL_STRING) ? EXTERNAL_STRING : EXTERNAL_REAL;
  }
  f->resultKind = resultKind == EXTERNAL_STRING ? EXTERNAL_STRING : EXTERNAL_REAL;
  void* const entry = f->entry;
  const bool registersCallbacks = std::strstr(functionName, "RegisterCallbacks") != nullptr;
  g_functions.push_back(std::move(f));
  if (registersCallbacks) {
    reinterpret_cast<RegisterCallbacksFunction>(entry)(
        reinterpret_cast<void*>(&Async_QueueEvent), reinterpret_cast<void*>(&DsMap_CreateWithPairs),
        reinterpret_cast<void*>(&DsMap_AddDoubleDirect), reinterpret_cast<void*>(&DsMap_AddStringDirect));
  }
  return static_cast<int>(g_functions.size()) - 1;
}

ScriptValue* DLL_Invoke(int index, int argc, const ScriptValue* args, ScriptValue* result) {
  SetReal(result, 0.0);
  if (index < 0 || static_cast<size_t>(index) >= g_functions.size()) return result;
  const ExternalFunction& f = *g_functions[static_cast<size_t>(index)];
  if (argc != f.argc || f.module == nullptr) return result;

  Marshalled m = {};
  for (int i = 0; i < argc; ++i) {
    const ScriptValue& arg = args[i];
    std::memcpy(&m.reals[i], &arg.real, sizeof(double));
    if (arg.Kind() == VALUE_STRING)
      m.texts[i] = ScriptValue_GetStringText(&arg);
    else if (arg.Kind() == VALUE_PTR)
      m.texts[i] = static_cast<const char*>(arg.ptr);
  }
  if (g_callsDisabled) return result;

  if (f.resultKind == EXTERNAL_REAL) {
    SetReal(result, Call<double>(f, m));
    return result;
  }
  const char* const text = Call<const char*>(f, m);
  ScriptValue_SetString(result, text);
  return result;
}

void DLL_Free(const char* libraryPath) {
  if (libraryPath == nullptr) return;
  bool released = false;
  for (auto& f : g_functions) {
    if (f->libraryPath != libraryPath) continue;
    if (!released && f->module != nullptr) {
      dlclose(f->module);
      released = true;
    }
    f->module = nullptr;
  }
}

void DLL_SetCallsDisabled(bool disabled) { g_callsDisabled = disabled; }
bool DLL_CallsDisabled() { return g_callsDisabled; }
int DLL_Count() { return static_cast<int>(g_functions.size()); }

bool DLL_IsDecorated(int index) {
  return index >= 0 && static_cast<size_t>(index) < g_functions.size() &&
         g_functions[static_cast<size_t>(index)]->decorated;
}

void DLL_FreeAll() { g_functions.clear(); }

char* Environment_GetVariable(const char* name) {
  if (name == nullptr) return nullptr;
  const char* const value = std::getenv(name);
  return value != nullptr ? VM_StrDup(value) : nullptr;
}

namespace {
// The loaded libraries are let go of at the end of the process, in the start-up list's order.
[[maybe_unused]] const bool g_startupListed = Startup_Register(StartupSlot::ExternalFunctions, nullptr, DLL_FreeAll);
}  // namespace
