/*
 * Builds and runs the script table: two parallel arrays, scripts and names, sharing one index and
 * one count. Script_ReadChunk fills the table from the game data, Script_Prepare then binds each
 * script through CScript::Compile, and Script_Run executes a script by index. A script runs either
 * through a bytecode unit or through a compiled function, depending on what Compile stored. The
 * current arguments live in two globals that Script_Run swaps in and restores, so script calls can
 * nest.
 */
#include "Files/Script/Script.h"

#include <alloca.h>

#include <cstdio>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Runner/Error.h"
#include "Files/javascript/ObjectModel.h"
#include "Platform/MemoryManager.h"

int g_ScriptArgumentCount = 0;
ScriptValue* g_ScriptArguments = nullptr;

namespace {

// g_scripts and g_names both hold g_count slots. A slot without a script keeps its place, so the
// indices of later scripts don't shift.
CScript** g_scripts = nullptr;
char** g_names = nullptr;
int g_count = 0;

// A NUL-terminated text at offset of the data, or null when it does not end inside the data.
const char* TextAt(const uint8_t* data, int64_t dataSize, uint32_t offset) {
  // Offset 0 means no text. The search below covers only the bytes left after offset, so a text
  // without its terminator gives null instead of a read past the end.
  if (offset == 0 || offset >= dataSize) return nullptr;
  const void* end = std::memchr(data + offset, 0, static_cast<size_t>(dataSize - offset));
  return end ? reinterpret_cast<const char*>(data + offset) : nullptr;
}

// Copies the bytes because p may not be aligned for a 32-bit read; the value is taken in the
// machine's own byte order.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

void DeleteAll(bool freeNames) {
  for (int i = 0; i < g_count; ++i) {
    delete g_scripts[i];
    if (freeNames) MEM_FREE(g_names[i]);
  }
  MEM_FREE(g_scripts);
  MEM_FREE(g_names);
  g_scripts = nullptr;
  g_names = nullptr;
  g_count = 0;
}

}  // namespace

// m_name and m_compiled are not freed: the name points into the game data and the entry comes from
// the code tables.
CScript::~CScript() {
  MEM_FREE(m_textStream);
  MEM_FREE(m_storedText);
  delete m_code;
}

bool CScript::ReadRecord(const uint8_t* data, int64_t dataSize, uint32_t recordOffset) {
  MEM_FREE(m_textStream);
  m_textStream = nullptr;
  delete m_code;
  m_code = nullptr;
  MEM_FREE(m_storedText);
  m_storedText = nullptr;
  m_codeIndex = -1;
  // The offset is compared first, so the subtraction cannot go negative. With 100 bytes of data,
  // offset 92 leaves exactly the 8 bytes needed and passes, while 93 leaves 7 and fails.
  if (recordOffset > dataSize || dataSize - recordOffset < 8) return false;
  const uint32_t nameOffset = ReadU32(data + recordOffset);
  const uint32_t second = ReadU32(data + recordOffset + 4);
  m_name = TextAt(data, dataSize, nameOffset);
  // The second word has two meanings: a code index when the game has compiled or bytecode entries,
  // otherwise the offset of the source text.
  if (g_CodeCompiledMode || Code_BytecodeEntryCount() > 0) {
    m_codeIndex = static_cast<int32_t>(second);
  } else {
    m_storedText = VM_StrDup(TextAt(data, dataSize, second));
  }
  return true;
}

bool CScript::Compile() {
  if (g_CodeCompiledMode) {
    m_compiled = Code_CompiledEntry(m_codeIndex);
    // The plain runner links no code: its scripts stay empty, as its units do, rather than
    // refusing a game whose data is sound.
    if (Code_CompiledFunctionCount() == 0) {
      Code_ReportNotLinked();
      return true;
    }
    return m_compiled != nullptr;
  }
  if (Code_BytecodeEntryCount() <= 0) return false;
  // Dropping the earlier unit lets Compile be called again without leaking it.
  delete m_code;
  m_code = new CCode(m_codeIndex, 0);
  return true;
}

const char* CScript::GetText() {
  // Stored script text is kept as it was read; compiled games never ask for it.
  if (!m_textStream && m_storedText) m_textStream = VM_StrDup(m_storedText);
  // The script keeps ownership of the text; the pointer is good until the next ReadRecord or the
  // script's deletion.
  return m_textStream ? m_textStream : "";
}

bool Script_ReadChunk(const uint8_t* payload, int64_t payloadSize, const uint8_t* data, int64_t dataSize) {
  if (payloadSize < 4) return false;
  const uint32_t count = ReadU32(payload);
  // Dividing the space left avoids multiplying an untrusted count. A 12-byte payload has room for
  // (12 - 4) / 4 = 2 offsets, so a count of 3 is refused before the old table is dropped.
  if (count > (payloadSize - 4) / 4) return false;
  DeleteAll(true);
  if (count == 0) return true;
  g_scripts = static_cast<CScript**>(MemoryManager::Allocate(count * sizeof(CScript*), "Script_Main", 151, true));
  g_names = static_cast<char**>(MemoryManager::Allocate(count * sizeof(char*), "Script_Main", 153, true));
  // The count is set before the loop so that DeleteAll, on a bad record, also frees the scripts
  // read so far.
  g_count = static_cast<int>(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = ReadU32(payload + 4 + 4 * i);
    if (offset == 0) continue;
    auto* script = new CScript();
    if (!script->ReadRecord(data, dataSize, offset)) {
      delete script;
      DeleteAll(true);
      return false;
    }
    g_scripts[i] = script;
    // The table takes its own copy of the name, which Script_NameOf and Script_IndexOf use instead
    // of the pointer into the game data.
    g_names[i] = VM_StrDup(script->m_name);
  }
  return true;
}

void Script_ResetTable() { DeleteAll(true); }
void Script_DeleteTable() { DeleteAll(true); }
void Script_Shutdown() { DeleteAll(true); }

int Script_Count() { return g_count; }

bool Script_IsValid(int index) { return index >= 0 && index < g_count && g_scripts[index] != nullptr; }

CScript* Script_At(int index) { return index >= 0 && index < g_count ? g_scripts[index] : nullptr; }

const char* Script_NameOf(int index) {
  if (!Script_IsValid(index)) return "<undefined>";
  return g_names[index] ? g_names[index] : "<undefined>";
}

int Script_IndexOf(const char* name) {
  if (!name) return -1;
  // Searching from the end means that of two scripts with the same name the one with the higher
  // index is found.
  for (int i = g_count - 1; i >= 0; --i) {
    if (g_names[i] && std::strcmp(g_names[i], name) == 0) return i;
  }
  return -1;
}

bool Script_Run(int index, CInstance* self, CInstance* other, int argc, ScriptValue* result,
                ScriptArgumentBlock* block) {
  if (!Script_IsValid(index)) return false;
  CScript* const script = g_scripts[index];
  // A unit with nothing to execute here counts as success, and result stays as the caller set it.
  if (script->m_code && (script->m_code->m_compiled || !script->m_code->m_bytecode)) return true;

  // A null block has no values, whatever the count says.
  const int count = block && block->values ? (argc > 0 ? argc : 0) : 0;
  ScriptValue* const values = count > 0 ? block->values : nullptr;
  // The enclosing call's arguments are kept in locals, so each nested call puts back what it found
  // when it ends.
  const int savedCount = g_ScriptArgumentCount;
  ScriptValue* const savedValues = g_ScriptArguments;
  g_ScriptArgumentCount = count;
  g_ScriptArguments = values;

  bool ok = true;
  if (script->m_code) {
    ok = Code_ExecuteOrErrorString(self, other, script->m_code, result, self != nullptr);
    if (!ok) {
      // The message is built in a local buffer first, because the old error text is one of its
      // inputs and is then replaced. Text beyond 1023 characters is cut off.
      char text[1024];
      std::snprintf(text, sizeof text, "In script %s:\n%s", Script_NameOf(index), VM_GetErrorText());
      VM_SetErrorText(text);
    }
  } else if (script->m_compiled) {
    // Compiled functions take an array of pointers to the values rather than the values
    // themselves. It lives on the stack and is gone when Script_Run returns.
    auto** const pointers = count > 0 ? static_cast<ScriptValue**>(alloca(sizeof(ScriptValue*) * count)) : nullptr;
    for (int i = 0; i < count; ++i) pointers[i] = &values[i];
    const auto function = reinterpret_cast<CompiledScriptFunction>(script->m_compiled->function);
    function(self, other, result, count, pointers);
  }

  for (int i = 0; i < count; ++i) ScriptValue_FreeToUndefined(&values[i]);
  g_ScriptArgumentCount = savedCount;
  g_ScriptArguments = savedValues;
  return ok;
}

bool Script_Prepare(const int32_t* globalInitialisers, int initialiserCount, CInstance* globalObject) {
  // All scripts are bound before any initialiser runs, so an initialiser can call a script at any
  // index.
  for (int i = 0; i < g_count; ++i) {
    if (!g_scripts[i] || g_scripts[i]->Compile()) continue;
    char text[2048];
    std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s", Script_NameOf(i), VM_GetErrorText());
    Error_Show(text, true);
    return false;
  }
  for (int i = 0; i < initialiserCount; ++i) {
    // Each initialiser gets a temporary unit that is destroyed at the end of its pass. Its result
    // is freed unread.
    CCode unit(globalInitialisers[i], 0);
    ScriptValue result;
    result.real = 0.0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    Code_ExecuteAndReport(globalObject, globalObject, &unit, &result, 0);
    ScriptValue_Free(&result);
  }
  if (g_ObjectModelMode) {
    for (int i = 0; i < g_count; ++i) {
      // Only scripts with a bytecode unit and a local count of 0 are run here, once each, in index
      // order and without arguments; compiled games have no units, so none qualify.
      if (!g_scripts[i] || !g_scripts[i]->m_code || g_scripts[i]->m_code->m_localCount != 0) continue;
      ScriptValue result;
      result.real = 0.0;
      result.flags = 0;
      result.kind = VALUE_UNDEFINED;
      Script_Run(i, globalObject, globalObject, 0, &result, nullptr);
      ScriptValue_Free(&result);
    }
  }
  return true;
}
