#pragma once
// Extensions: the game data's "EXTN" chunk declares packages of files whose functions scripts
// call by name. This module reads the chunk into the extension records, prepares every declared
// function for calls (a library function becomes an external-call definition), resolves names to
// function ids for the binding of calls (call id 500000 + id), performs calls by id, and runs each
// file's initialisation function at game start and its finalisation function at game end. The
// engine maker's own package, "Pellux", is recognised by name and ignored. Main thread only.
#include <cstdint>

struct ScriptValue;
class CGameChunk;
class CExtensionPackage;

// The package the engine maker ships with every game; it is never searched, prepared or run.
inline constexpr const char kMakerPackageName[] = "Pellux";

// Call kinds of the per-id table (no other kind is ever stored; a call of one would fail).
constexpr int32_t kExtensionCallExternal = 0;   // an external-call definition
constexpr int32_t kExtensionCallNoLibrary = 2;  // a function of a file without a library: does nothing

// The "EXTN" reader: payload {u32 package count, package offsets}. Replaces the packages of an
// earlier load. False after the chunk's error for a malformed chunk (the packages read up to the
// fault are kept, so the free at shutdown releases them).
bool Extension_Load(const CGameChunk& chunk);
// The set-up step, first among the prepare steps: drops the maker's package, defines the
// packages' constants, makes the per-id tables and defines every library function as an external
// call (from the folder of the game file). Always true.
bool Extension_Prepare();
// The id of the first function of that name over the kept packages in order (negative ids are
// passed over), or -1.
int Extension_FindFunction(const char* name);
// Performs a call of function `id`: false for an id outside the tables or a call kind that
// cannot be called; an external call's result goes into result (real 0 when its definition
// failed); a function without a library leaves result as it was.
bool Extension_Call(int id, int argc, ScriptValue* args, ScriptValue* result);
// Extension_Call with id = callId - 500000.
bool Extension_CallById(int callId, int argc, ScriptValue* args, ScriptValue* result);
// Runs every file's initialisation (finalisation) function, a script of that name or else a
// function of the same package, with a temporary instance as self and other. False after showing
// the error with abort when a name resolves to neither or a script fails.
bool Extension_RunInit();
bool Extension_RunFinal();
// Deletes every package and the per-id tables (when the game data is freed).
void Extension_FreeAll();

// Inspection: the package slots read (empty slots included), and slot i (null when empty).
int Extension_PackageCount();
CExtensionPackage* Extension_Package(int i);
// The highest function id over the kept packages (after Extension_Prepare).
int Extension_HighestId();
