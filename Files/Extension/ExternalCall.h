#pragma once
// External library calls: defines functions exported by shared libraries that the program opens
// at run time (loads the library once per resolved path, finds the entry point, records its
// signature), calls them with script values converted to native doubles and texts, and releases
// libraries. The definitions live in one process-wide table that survives game restarts and is
// emptied only at program exit. Main thread only.
#include <cstdint>

struct ScriptValue;

// Limits of a definition: at most 16 arguments, and strings only among the first 4.
constexpr int kExternalMaxArguments = 16;
constexpr int kExternalMaxMixedArguments = 4;
// Resolved library paths are built in buffers of this size.
constexpr int kExternalPathBytes = 1024;

// Argument and result kinds of a definition.
enum ExternalKind : int32_t { EXTERNAL_REAL = 0, EXTERNAL_STRING = 1, EXTERNAL_KIND_COUNT };
inline constexpr const char* kExternalKindNames[] = {"real", "string"};
static_assert(sizeof(kExternalKindNames) / sizeof(kExternalKindNames[0]) == EXTERNAL_KIND_COUNT);

// Defines a function: resolves the library path (save area, then the program's own files, else
// as given), reuses the library of the last definition with the same resolved path when it is
// still loaded, else opens it with the current directory kept; looks the entry point up under
// its plain name, then under the decorated "_name@bytes". argKinds: argc entries of
// ExternalKind (null: all real). The call type is accepted and not used. Returns the new
// definition's index, or -1 (with a line on the message console for too many arguments, strings
// among more than 4, or a library that does not open; nothing is added).
int DLL_Define(const char* libraryPath, const char* functionName, int callType, int argc, const int* argKinds,
               int resultKind);
// Calls definition `index` with argc script values: the result is real 0 first and stays so for
// a bad index, a wrong argument count, a released library or calls disabled; otherwise the
// function's double result, or a string copied from its text (a null text leaves a string
// without text). Returns result.
ScriptValue* DLL_Invoke(int index, int argc, const ScriptValue* args, ScriptValue* result);
// Releases the library of every definition of exactly that path (once) and clears their
// handles; the definitions stay, and their calls do nothing from then on.
void DLL_Free(const char* libraryPath);
// "-ext": every external call becomes a no-op returning real 0. Reset by the command line on
// every run.
void DLL_SetCallsDisabled(bool disabled);
bool DLL_CallsDisabled();
// The number of definitions made so far in the process.
int DLL_Count();
// Whether definition index was found only under its decorated name (and is called callee-pops).
bool DLL_IsDecorated(int index);
// Deletes every definition (program exit; the libraries themselves are left to the system).
void DLL_FreeAll();

// The value of an environment variable as a new memory-manager text (the caller releases it),
// or null when it is not set.
char* Environment_GetVariable(const char* name);
