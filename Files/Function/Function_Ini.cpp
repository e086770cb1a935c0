/*
 * Gives scripts access to one INI file at a time, held in g_current. Both open bodies close
 * whatever was open before they install the new file, and the reading and changing bodies fetch it
 * through Need, which reports an error when nothing is open. CloseCurrent calls Serialize before
 * it destroys the object, and that call writes the changes out. Function_Ini_Register puts the
 * bodies into the built-in table from kIniBuiltins.
 */
#include "Files/Function/Function_Ini.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Files/Base/IniFile.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Runner/Error.h"

namespace {

constexpr const char* kReadWithoutIni = "Trying to read from undefined INI file";
constexpr const char* kChangeWithoutIni = "Trying to change undefined INI file";

// Owned here, and null while no INI is open. Pointers handed out by Need and Ini_Current stay good
// only until the next open or close.
std::unique_ptr<IniFile> g_current;

// Serialises the current INI (so writes it when it changed) and destroys it; the text, or ""
// when none was open.
std::string CloseCurrent() {
  if (!g_current) return {};
  std::string text = g_current->Serialize();
  g_current.reset();
  return text;
}

// A missing argument becomes null and goes on to IniFile as such.
const char* Text(int argc, ScriptValue* args, int i) { return i < argc ? Arg_GetString(args, i) : nullptr; }

void SetReal(ScriptValue& result, double value) {
  // A result that still holds a string must give it up first, as the lines below overwrite kind
  // and value directly.
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = value;
}

// The current INI, or null after the error report of a body that needs one.
IniFile* Need(const char* message) {
  if (!g_current) Error_Report(message, false);
  return g_current.get();
}

void F_IniOpenFromString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* text = argc > 0 && args[0].Kind() == VALUE_STRING ? ScriptValue_GetStringText(&args[0]) : nullptr;
  CloseCurrent();
  g_current = std::make_unique<IniFile>();
  g_current->OpenFromString(text ? text : "");
}

void F_IniOpen(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* name = Text(argc, args, 0);
  // Without a name the INI already open stays current.
  if (!name) return;
  // Closing first matters when a script reopens the same file: pending changes are written before
  // Open is called.
  CloseCurrent();
  g_current = std::make_unique<IniFile>();
  g_current->Open(name, false);
}

void F_IniClose(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetString(&result, CloseCurrent().c_str());
}

void F_IniReadString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IniFile* ini = Need(kReadWithoutIni);
  // Without an INI the result is left as it came in, whereas F_IniReadReal still answers its
  // fallback.
  if (!ini) return;
  const IniKey* key = ini->FindKey(Text(argc, args, 0), Text(argc, args, 1));
  if (key) {
    ScriptValue_SetString(&result, key->value.c_str());
    return;
  }
  if (argc < 3) {
    ScriptValue_SetString(&result, "");
    return;
  }
  // The default as text: an integral real without decimals, another real with two.
  TextBuilder text;
  text.AppendValue(&args[2]);
  ScriptValue_SetString(&result, text.text ? text.text : "");
  text.Free();
}

void F_IniReadReal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const double fallback = argc > 2 ? Arg_GetReal(args, 2) : 0.0;
  IniFile* ini = Need(kReadWithoutIni);
  const IniKey* key = ini ? ini->FindKey(Text(argc, args, 0), Text(argc, args, 1)) : nullptr;
  // The fallback stands in for a missing key, not for text that is no number: "12abc" reads as 12
  // and "abc" as 0, even with a fallback of 5.
  SetReal(result, key ? strtod(key->value.c_str(), nullptr) : fallback);
}

void F_IniWriteString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IniFile* ini = Need(kReadWithoutIni);
  if (!ini) return;
  const char* section = Text(argc, args, 0);
  const char* key = Text(argc, args, 1);
  ini->WriteString(section, key, Text(argc, args, 2));
}

void F_IniWriteReal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IniFile* ini = Need(kReadWithoutIni);
  if (!ini) return;
  const char* section = Text(argc, args, 0);
  const char* key = Text(argc, args, 1);
  char value[512];
  // Six decimals are kept, so 1.5 is stored as "1.500000" and 0.0000001 as "0.000000". The largest
  // double has 309 digits before the point, 317 characters with sign, point and decimals, so 512
  // bytes hold any value.
  snprintf(value, sizeof value, "%f", argc > 2 ? Arg_GetReal(args, 2) : 0.0);
  ini->WriteString(section, key, value);
}

void F_IniKeyExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IniFile* ini = Need(kReadWithoutIni);
  if (!ini) return;
  SetReal(result, ini->FindKey(Text(argc, args, 0), Text(argc, args, 1)) ? 1.0 : 0.0);
}

void F_IniSectionExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IniFile* ini = Need(kReadWithoutIni);
  if (!ini) return;
  SetReal(result, ini->FindSection(Text(argc, args, 0)) ? 1.0 : 0.0);
}

void F_IniKeyDelete(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IniFile* ini = Need(kChangeWithoutIni);
  if (ini) ini->DeleteKey(Text(argc, args, 0), Text(argc, args, 1));
}

void F_IniSectionDelete(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  IniFile* ini = Need(kChangeWithoutIni);
  if (ini) ini->DeleteSection(Text(argc, args, 0));
}

struct Registration {
  const char* name;
  BuiltinFunctionBody body;
  int argc;
};

const Registration kIniBuiltins[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};
// Adding or removing a row means changing kIniBuiltinCount in the header too.
static_assert(sizeof(kIniBuiltins) / sizeof(kIniBuiltins[0]) == kIniBuiltinCount);

}  // namespace

void Function_Ini_Register() {
  for (const Registration& row : kIniBuiltins) Code_Function_Add(row.name, row.body, row.argc);
}

void File_FinishIni() { CloseCurrent(); }

IniFile* Ini_Current() { return g_current.get(); }
