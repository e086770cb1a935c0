/*
 * Loads extension packages from a game chunk and turns their functions into two tables indexed by
 * function id, which calls then go through. Extension_Load reads the records, then
 * Extension_Prepare defines the constants and fills the tables. Only after that can Extension_Call
 * reach a function, so Extension_RunInit has to follow it. Extension_RunFinal still needs the
 * packages and tables and has to run before Extension_FreeAll.
 */
#include "Files/Extension/Extension.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/Constant.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Extension/ExtensionRecords.h"
#include "Files/Extension/ExternalCall.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Script/Script.h"

namespace {

// The convention code whose functions are defined with call type 0; every other code gives 1.
constexpr int32_t kConventionCallTypeZero = 12;
// The per-id tables are sized by the highest function id, so an id from the data is held to a
// number far above any real package's count of functions.
constexpr int32_t kMaxFunctionId = 1 << 20;

// A null slot stands for a list entry of 0 or a package that Extension_Prepare dropped. Slots are
// not closed up, so positions match the chunk's list and walks over it must skip the nulls.
std::vector<std::unique_ptr<CExtensionPackage>> g_packages;
int g_highestId = 0;
std::vector<int32_t> g_callKinds;        // per id
std::vector<int32_t> g_externalIndices;  // per id: the external-call definition, -1 none

template <typename F>
void ForEachKeptPackage(F&& visit) {
  for (const auto& package : g_packages) {
    if (package != nullptr) visit(*package);
  }
}

bool ReadFunction(CRecordReader& reader, uint32_t at, CExtensionFunction& function) {
  // The record is 24 fixed bytes followed by 4 bytes per argument type: with 2 arguments the types
  // lie at offsets 24 and 28. Each part is checked before it is read.
  if (!reader.Has(at, 24, "an extension function record")) return false;
  function.SetName(reader.TextAt(at));
  const int32_t id = reader.I32(at + 4);
  // Only the upper bound is checked; a negative id is accepted here and passed over in
  // Extension_Prepare.
  if (id > kMaxFunctionId) {
    return reader.Fail("extension function %s has the id %d (at most %d)", function.GetName() ? function.GetName() : "",
                       id, kMaxFunctionId);
  }
  function.SetId(id);
  function.SetConvention(reader.I32(at + 8));
  function.SetReturnType(reader.I32(at + 12));
  function.SetExternalName(reader.TextAt(at + 16));
  const uint32_t argc = reader.U32(at + 20);
  if (!reader.HasList(at + 24, argc, "an extension function's argument types")) return false;
  function.SetArgCount(static_cast<int32_t>(argc));
  // Types beyond the 16th are not kept; the count stays, and the definition refuses it.
  for (uint32_t l = 0; l < argc && l < kExtensionMaxArgTypes; ++l) {
    function.SetArgType(static_cast<int>(l), reader.I32(at + 24 + 4 * l));
  }
  return !reader.Failed();
}

bool ReadFile(CRecordReader& reader, uint32_t at, CExtensionFile& file) {
  if (!reader.Has(at, 20, "an extension file record")) return false;
  file.SetFileName(reader.TextAt(at));
  file.SetFinalName(reader.TextAt(at + 4));
  file.SetInitName(reader.TextAt(at + 8));
  file.SetKind(reader.I32(at + 12));
  const uint32_t count = reader.U32(at + 16);
  if (!reader.HasList(at + 20, count, "an extension file's function list")) return false;
  file.SetFunctionCount(static_cast<int>(count));
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t functionAt = reader.U32(at + 20 + 4 * k);
    // An offset of 0 means no record: the entry stays as SetFunctionCount left it and reading goes
    // on.
    if (functionAt != 0 && !ReadFunction(reader, functionAt, *file.GetFunction(static_cast<int>(k)))) return false;
  }
  return !reader.Failed();
}

bool ReadPackage(CRecordReader& reader, uint32_t at, CExtensionPackage& package) {
  if (!reader.Has(at, 16, "an extension package record")) return false;
  package.SetName(reader.TextAt(at));
  package.SetSecondText(reader.TextAt(at + 4));
  package.SetThirdText(reader.TextAt(at + 8));
  const uint32_t count = reader.U32(at + 12);
  if (!reader.HasList(at + 16, count, "an extension package's file list")) return false;
  package.SetFileCount(static_cast<int>(count));
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t fileAt = reader.U32(at + 16 + 4 * j);
    if (fileAt != 0 && !ReadFile(reader, fileAt, *package.GetFile(static_cast<int>(j)))) return false;
  }
  return !reader.Failed();
}

void DefineLibraryFunction(const char* folder, const CExtensionFile& file, const CExtensionFunction& function) {
  char path[kExternalPathBytes];
  // Folder and name are joined with nothing between them, so the folder has to end in its own
  // separator. A path longer than the buffer is cut.
  std::snprintf(path, sizeof path, "%s%s", folder, file.GetFileName() ? file.GetFileName() : "");
  int kinds[kExtensionMaxArgTypes];
  for (int l = 0; l < kExtensionMaxArgTypes; ++l) {
    kinds[l] = function.GetArgType(l) == EXTENSION_STRING ? EXTERNAL_STRING : EXTERNAL_REAL;
  }
  const int resultKind = function.GetReturnType() == EXTENSION_STRING ? EXTERNAL_STRING : EXTERNAL_REAL;
  const int callType = function.GetConvention() == kConventionCallTypeZero ? 0 : 1;
  const size_t id = static_cast<size_t>(function.GetId());
  g_externalIndices[id] =
      DLL_Define(path, function.GetExternalName(), callType, function.GetArgCount(), kinds, resultKind);
  g_callKinds[id] = kExtensionCallExternal;
}

// Runs the init or final function of every file; name picks which, message is the error when
// the name is neither a script nor a function of the package.
bool RunFileFunctions(const char* (CExtensionFile::*name)() const, const char* message, bool releaseResult) {
  ScriptValue result;
  result.real = 0.0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  bool ok = true;
  for (const auto& package : g_packages) {
    if (package == nullptr) continue;
    // One failure ends the whole run: ok stops this loop and then the outer one, and later files
    // are not reached.
    for (int j = 0; ok && j < package->GetFileCount(); ++j) {
      const char* const function = (package->GetFile(j)->*name)();
      if (function == nullptr || *function == '\0') continue;
      CInstance* const instance = new CInstance(0, 0, 0);
      if (releaseResult) ScriptValue_FreeToUndefined(&result);
      const int script = Script_IndexOf(function);
      // A script is looked for first, so it wins over a package function of the same name. The
      // function search covers only the package that the file belongs to.
      if (script >= 0) {
        if (!Script_Run(script, instance, instance, 0, &result, nullptr)) {
          Error_Show(Error_LastText(), true);
          ok = false;
        }
      } else if (const CExtensionFunction* const found = package->FindFunction(function)) {
        Extension_Call(found->GetId(), 0, nullptr, &result);
      } else {
        char text[1024];
        // The message serves as the format, so it must hold exactly one %s.
        std::snprintf(text, sizeof text, message, function);
        Error_Show(text, true);
        ok = false;
      }
      // Reached on failure too, as no branch above returns early.
      delete instance;
    }
    if (!ok) break;
  }
  ScriptValue_FreeToUndefined(&result);
  return ok;
}

}  // namespace

bool Extension_Load(const CGameChunk& chunk) {
  // Earlier packages go first, even when the new list then cannot be read.
  Extension_FreeAll();
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  CRecordReader reader(chunk);
  g_packages.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = chunk.ListEntry(i);
    if (at == 0) continue;
    g_packages[i] = std::make_unique<CExtensionPackage>();
    if (!ReadPackage(reader, at, *g_packages[i])) return false;
  }
  return true;
}

bool Extension_Prepare() {
  g_highestId = 0;
  for (auto& package : g_packages) {
    if (package == nullptr) continue;
    const char* const name = package->GetName();
    // The slot is emptied before constants and ids are gathered, so nothing of this package is
    // defined or can be found by name.
    if (name != nullptr && std::strcmp(name, kMakerPackageName) == 0) {
      package.reset();
      continue;
    }
    for (int j = 0; j < package->GetFileCount(); ++j) {
      const CExtensionFile& file = *package->GetFile(j);
      for (int c = 0; c < file.GetConstantCount(); ++c) {
        Constant_Define(file.GetConstant(c)->GetName(), file.GetConstant(c)->GetValue());
      }
    }
  }
  // The highest id is found in its own pass because the tables must have their full size before
  // the last pass writes to them.
  ForEachKeptPackage([](const CExtensionPackage& package) {
    for (int j = 0; j < package.GetFileCount(); ++j) {
      const CExtensionFile& file = *package.GetFile(j);
      for (int k = 0; k < file.GetFunctionCount(); ++k) {
        if (file.GetFunction(k)->GetId() > g_highestId) g_highestId = file.GetFunction(k)->GetId();
      }
    }
  });
  // With a highest id of 5 each table gets 6 entries, for ids 0 to 5. Ids that no function claims
  // keep the external kind and index -1.
  g_callKinds.assign(static_cast<size_t>(g_highestId) + 1, kExtensionCallExternal);
  g_externalIndices.assign(static_cast<size_t>(g_highestId) + 1, -1);

  const char* const folder = GetProgramDirectory();
  ForEachKeptPackage([folder](const CExtensionPackage& package) {
    for (int j = 0; j < package.GetFileCount(); ++j) {
      const CExtensionFile& file = *package.GetFile(j);
      for (int k = 0; k < file.GetFunctionCount(); ++k) {
        const CExtensionFunction& function = *file.GetFunction(k);
        // A negative id has no place in the tables; the function can never be called.
        if (function.GetId() < 0) continue;
        // If two functions share an id, the one defined later decides how that id is called.
        if (file.GetKind() == EXTENSION_FILE_LIBRARY) {
          DefineLibraryFunction(folder, file, function);
        } else if (file.GetKind() == EXTENSION_FILE_NO_LIBRARY) {
          g_callKinds[static_cast<size_t>(function.GetId())] = kExtensionCallNoLibrary;
        }
      }
    }
  });
  return true;
}

// Packages are searched in list order and the first usable match wins. A match with a negative id
// is passed over and the search moves on to the next package.
int Extension_FindFunction(const char* name) {
  for (const auto& package : g_packages) {
    if (package == nullptr) continue;
    const CExtensionFunction* const function = package->FindFunction(name);
    if (function != nullptr && function->GetId() >= 0) return function->GetId();
  }
  return -1;
}

// False means that the id has no table entry or an unknown kind. The tables are empty before
// Extension_Prepare and after Extension_FreeAll, so calls made then are refused.
bool Extension_Call(int id, int argc, ScriptValue* args, ScriptValue* result) {
  if (id < 0 || static_cast<size_t>(id) >= g_callKinds.size()) return false;
  switch (g_callKinds[static_cast<size_t>(id)]) {
    case kExtensionCallExternal:
      DLL_Invoke(g_externalIndices[static_cast<size_t>(id)], argc, args, result);
      return true;
    case kExtensionCallNoLibrary:
      // The call counts as done, but *result is not written, so the caller must have set it
      // beforehand.
      return true;
    default:
      return false;
  }
}

bool Extension_CallById(int callId, int argc, ScriptValue* args, ScriptValue* result) {
  // A call id below the base turns negative and is refused by Extension_Call.
  return Extension_Call(callId - kCallIdExtensionBase, argc, args, result);
}

bool Extension_RunInit() {
  return RunFileFunctions(&CExtensionFile::GetInitName, "Could not locate initialization function %s", false);
}

bool Extension_RunFinal() {
  return RunFileFunctions(&CExtensionFile::GetFinalName, "Could not locate finalization function %s", true);
}

void Extension_FreeAll() {
  g_packages.clear();
  g_highestId = 0;
  g_callKinds.clear();
  g_externalIndices.clear();
}

// Empty slots are counted, so a caller that walks the packages must expect null from
// Extension_Package.
int Extension_PackageCount() { return static_cast<int>(g_packages.size()); }

CExtensionPackage* Extension_Package(int i) {
  return i >= 0 && static_cast<size_t>(i) < g_packages.size() ? g_packages[static_cast<size_t>(i)].get() : nullptr;
}

// Also 0 when no function is loaded, so it does not tell whether id 0 exists.
int Extension_HighestId() { return g_highestId; }
