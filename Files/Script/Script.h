#pragma once
// Scripts: the named script resources of the game data ("SCPT" chunk), called by index through
// Script_Run, and the start-up step that binds their code and runs the global initialisers
// ("GLOB" chunk). Main thread only.
#include <cstdint>

struct ScriptValue;
class CInstance;
class CCode;
struct CompiledFunctionEntry;

class CScript {
 public:
  CScript() = default;
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  // Reads a "SCPT" record {u32 name offset, u32 code index or text offset} of the game data;
  // false when the record or its texts lie outside the data. Drops an earlier text and unit.
  bool ReadRecord(const uint8_t* data, int64_t dataSize, uint32_t recordOffset);
  // Binds the script's code: a compiled game takes the code index's compiled entry (false when
  // there is none); a bytecode game makes a code unit (false without code entries).
  bool Compile();
  // The source text, for games that carry it (stored as it was read); "" otherwise.
  const char* GetText();

  char* m_textStream = nullptr;  // produced text, made on first use
  CCode* m_code = nullptr;       // bytecode games only
  const CompiledFunctionEntry* m_compiled = nullptr;
  int32_t m_codeIndex = -1;
  char* m_storedText = nullptr;  // games without code: an owned copy of the source text
  const char* m_name = nullptr;  // in the game data
  int32_t m_reserved = 0;
};

// The argument block of a script call: count values starting at values.
struct ScriptArgumentBlock {
  int count;
  ScriptValue* values;
};

// The arguments of the running script call, read by the argument built-in variables; count 0
// and null values outside any call.
extern int g_ScriptArgumentCount;
extern ScriptValue* g_ScriptArguments;

// Builds the script table from a "SCPT" payload {u32 count, count u32 record offsets (0: none)}
// whose offsets count from the start of the game data. False (table left empty) when the payload
// or a record lies outside the data.
bool Script_ReadChunk(const uint8_t* payload, int64_t payloadSize, const uint8_t* data, int64_t dataSize);
// Deletes every script and frees the table (before a load, and at shutdown).
void Script_ResetTable();
void Script_DeleteTable();
void Script_Shutdown();

int Script_Count();
bool Script_IsValid(int index);
CScript* Script_At(int index);
// The name, "<undefined>" for an invalid index.
const char* Script_NameOf(int index);
// Exact, case-sensitive search from the last slot backwards; -1 when not found.
int Script_IndexOf(const char* name);

// Runs script `index` with argc arguments from block (null: none): installs them as the current
// arguments, calls the script, then releases every argument value to undefined (the call
// consumes them) and restores the enclosing call's arguments. False for an invalid index or a
// failed bytecode run.
bool Script_Run(int index, CInstance* self, CInstance* other, int argc, ScriptValue* result,
                ScriptArgumentBlock* block);

// Binds every script's code in index order, then runs the global initialisers (code indices) with
// globalObject as self and other. False after the "COMPILATION ERROR in Script: %s\n%s" report of
// the first script that cannot be bound.
bool Script_Prepare(const int32_t* globalInitialisers, int initialiserCount, CInstance* globalObject);
