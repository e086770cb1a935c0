#include "Files/Runner/LoadGame.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Extension/Extension.h"
#include "Files/Font/FontTable.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/IO/IniFile.h"
#include "Files/IO/VirtualButtons.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Language/Language.h"
#include "Files/Object/Object.h"
#include "Files/Options/GameOptions.h"
#include "Files/Options/OptionsIni.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Shader/Shader.h"
#include "Files/Sound/Sound.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/MessageBox.h"
#include "Files/Support/NotBuilt.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Timeline/Timeline.h"
#include "Files/VM/VM.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Startup.h"
#include "Platform/AllocationLog.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kHeaderGenerationGEN8 = 800;
constexpr int kHeaderGenerationOlder = 700;
constexpr uint32_t kContainerHeaderBytes = 8;
constexpr uint32_t kChunkHeaderBytes = 8;

// ---- Loader state ----

struct LoaderState {
  LoadGameRunOptions runOptions;
  CompiledGameLink* link = nullptr;
  int headerGeneration = 0;
  KeptTable glob, code, strings;
  bool hasCode = false;
  uint8_t* debugData = nullptr;
  KeptTable debugInfo, debugSource, debugInstances;
  QXObjectBase* globalObject = nullptr;  // made by the walk, freed with the game data
};
LoaderState g_loader;

// ---- The reader table ----

enum class ChunkKind {
  Read,         // the table's reader is called
  Skip,         // known, skipped by the full walk
  PrePassOnly,  // read by the header pre-pass, skipped by the full walk
};

struct ChunkEntry {
  char tag[5];
  ChunkKind kind;
  ChunkReaderFunction read;
};

bool ReadHeader(const CGameChunk& chunk);
bool ReadOlderHeader(const CGameChunk& chunk);
bool ReadOptions(const CGameChunk& chunk);
bool ReadScripts(const CGameChunk& chunk);
bool KeepGlobalInitialisers(const CGameChunk& chunk);

const ChunkEntry kChunkTable[] = {
    {"GEN8", ChunkKind::Read, ReadHeader},      {"GEN7", ChunkKind::Read, ReadOlderHeader},
    {"GENL", ChunkKind::Read, ReadOlderHeader}, {"OPTN", ChunkKind::Read, ReadOptions},
    {"LANG", ChunkKind::Read, Language_Load},   {"EXTN", ChunkKind::Read, Extension_Load},
    {"SOND", ChunkKind::Read, Sound_ReadSOND},  {"AGRP", ChunkKind::Read, Sound_ReadAGRP},
    {"AUDO", ChunkKind::Read, Sound_ReadAUDO},  {"SPRT", ChunkKind::Read, Sprite_Load},
    {"BGND", ChunkKind::Read, Background_Load}, {"PATH", ChunkKind::Read, Path_Load},
    {"SCPT", ChunkKind::Read, ReadScripts},     {"GLOB", ChunkKind::Read, KeepGlobalInitialisers},
    {"SHDR", ChunkKind::Read, Shader_Load},     {"FONT", ChunkKind::Read, Font_Load},
    {"TMLN", ChunkKind::Read, TimeLine_Load},   {"OBJT", ChunkKind::Read, Object_Load},
    {"ROOM", ChunkKind::Read, Room_Load},       {"TPAG", ChunkKind::Read, TPAG_Load},
    {"TXTR", ChunkKind::Read, TXTR_Load},       {"CODE", ChunkKind::Read, Code_Load},
    {"FUNC", ChunkKind::Read, FUNC_Load},       {"VARI", ChunkKind::PrePassOnly, VARI_Load},
    {"STRG", ChunkKind::PrePassOnly, nullptr},  {"DAFL", ChunkKind::Skip, nullptr},
    {"HELP", ChunkKind::Skip, nullptr},         {"RASP", ChunkKind::Skip, nullptr},
    {"PSPS", ChunkKind::Skip, nullptr},         {"STAT", ChunkKind::Skip, nullptr},
};

const ChunkEntry* FindEntry(const char* tag) {
  for (const ChunkEntry& entry : kChunkTable) {
    if (std::memcmp(entry.tag, tag, 4) == 0) return &entry;
  }
  return nullptr;
}

// The tables emptied before every full walk, in this order (sounds, sprites, backgrounds, paths,
// scripts, fonts, timelines, objects, rooms, options, then shaders, texture pages and extensions),
// and freed by FreeGameData where they keep storage.
struct ResetEntry {
  const char* tag;
  void (*reset)();
  void (*freeAll)();  // at FreeGameData; null: nothing to free there
};
const ResetEntry kResets[] = {
    {"SOND", Sound_ResetTables, Sound_ResetTables}, {"SPRT", Sprite_FreeAll, Sprite_FreeAll},
    {"BGND", Background_Clear, Background_Clear},   {"PATH", Path_FreeAll, Path_FreeAll},
    {"SCPT", Script_ResetTable, nullptr},           {"FONT", Font_Init, Font_FreeAll},
    {"TMLN", TimeLine_Init, TimeLine_FreeAll},      {"OBJT", Object_Init, Object_FreeAll},
    {"ROOM", Room_ResetTables, Room_FreeAll},       {"OPTN", Option_Init, nullptr},
    {"SHDR", Shader_FreeAll, Shader_FreeAll},       {"TXTR", TexturePage_Reset, TexturePage_Reset},
    {"EXTN", Extension_FreeAll, Extension_FreeAll},
};

// The object model starts while the header is read, on the global object that LoadGameChunks
// made before the first chunk: the header pre-pass runs before that object exists.
bool StartObjectModel(bool headerRead) {
  if (headerRead && g_ObjectModelMode) JS_Startup();
  return headerRead;
}

bool ReadHeader(const CGameChunk& chunk) { return StartObjectModel(GEN8_Load(chunk)); }

bool ReadOlderHeader(const CGameChunk& chunk) {
  g_loader.headerGeneration = kHeaderGenerationOlder;
  return StartObjectModel(GEN8_Load(chunk));
}

bool ReadOptions(const CGameChunk& chunk) {
  bool malformed = false;
  Option_Load(chunk, &malformed);
  return !malformed;
}

bool ReadScripts(const CGameChunk& chunk) {
  if (!Script_ReadChunk(chunk.Payload(), chunk.Length(), chunk.Data(), chunk.DataSize())) {
    return chunk.Fail("a script record or its name lies outside the game data");
  }
  for (int i = 0; i < Script_Count(); ++i) {
    const CScript* const script = Script_At(i);
    char problem[256];
    if (!script || Code_CheckCompiledId(script->m_codeIndex, CodeIdUse::Script, problem, sizeof problem)) continue;
    const bool failed = chunk.Fail("script %s: %s", Script_NameOf(i), problem);
    Script_ResetTable();
    return failed;
  }
  return true;
}

bool KeepList(const CGameChunk& chunk, KeptTable* kept) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  kept->count = count;
  kept->entries = chunk.Payload() + 4;
  return true;
}

bool KeepGlobalInitialisers(const CGameChunk& chunk) { return KeepList(chunk, &g_loader.glob); }

uint32_t ReadWord(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

bool SizeMatches(const uint8_t* data, uint64_t size) {
  return size >= kContainerHeaderBytes && ReadWord(data + 4) + uint64_t{kContainerHeaderBytes} == size;
}

// The walk over the chunks of a checked container: calls visit(tag, payloadOffset, length) for
// each; stops when visit returns false.
template <typename Visit>
void WalkChunks(const uint8_t* data, uint32_t size, Visit visit) {
  uint32_t at = kContainerHeaderBytes;
  while (size - at >= kChunkHeaderBytes) {
    char tag[5];
    std::memcpy(tag, data + at, 4);
    tag[4] = '\0';
    const uint32_t length = ReadWord(data + at + 4);
    if (!visit(tag, at + kChunkHeaderBytes, length)) return;
    at += kChunkHeaderBytes + length;
  }
}

void Log(const char* text) { g_RunnerLog->Output("%s", text); }

// The working folder, set once per run from the game file's path: its folder with the
// separator ('/', else '\\'), or "" when the path has no separator or only a leading one. A
// folder found is announced on the runner log, so a log tells which folder the game ran from.
void InitWorkingDirectory(const std::string& gameFile) {
  if (File_WorkingDirectory()) return;
  size_t cut = gameFile.find_last_of('/');
  if (cut == std::string::npos) cut = gameFile.find_last_of('\\');
  if (cut == std::string::npos || cut == 0) {
    File_SetWorkingDirectory("");
    return;
  }
  const std::string folder = gameFile.substr(0, cut + 1);
  File_SetWorkingDirectory(folder.c_str());
  constexpr const char* kRule = "#########################################################################\n";
  g_RunnerLog->Output("%s", kRule);
  g_RunnerLog->Output("####!!!!$$$$$$ pwd - %s\n", folder.c_str());
  g_RunnerLog->Output("%s", kRule);
}

void FreeGlobalObject() {
  if (!g_loader.globalObject) return;
  if (Variable_GlobalObject() == g_loader.globalObject) Variable_SetGlobalObject(nullptr, 0);
  g_loader.globalObject->Unregister();
  delete g_loader.globalObject;
  g_loader.globalObject = nullptr;
}

void MakeGlobalObject() {
  const bool haveGlobal = Variable_GlobalObject() != nullptr && Variable_GlobalObject() != g_loader.globalObject;
  int slots = 0;
  if (g_loader.link && g_loader.link->globalSlotCount > 0 && !haveGlobal) slots = g_loader.link->globalSlotCount;
  if (g_loader.link && g_loader.link->instanceSlotCount > slots) slots = g_loader.link->instanceSlotCount;
  // A game without compiled code numbers its globals in "VARI" alone: without room for them a
  // global written by its code could never be read back.
  if (slots == 0 && !haveGlobal && VM_GlobalVariableCount() > 0) slots = VM_GlobalVariableCount();
  FreeGlobalObject();
  g_loader.globalObject = new QXObjectBase(slots, VALUE_UNSET);
  g_loader.globalObject->Register();
  Variable_SetGlobalObject(g_loader.globalObject, slots);
}

// Every built-in reference of the compiled game must resolve: a name left at -1 would be
// called later as built-in -1.
bool BindCompiledGame() {
  if (!g_loader.link) return true;
  CompiledGameLink_Bind(g_loader.link);
  bool bound = true;
  if (g_loader.link->builtinRefs) {
    for (CompiledGameReference** ref = g_loader.link->builtinRefs; *ref; ++ref) {
      if ((*ref)->id >= 0) continue;
      char line[512];
      std::snprintf(line, sizeof line, "LOADGAME: the compiled game calls \"%s\", which is not a function",
                    (*ref)->name ? (*ref)->name : "(null)");
      LoadGame_NoteError(line);
      bound = false;
    }
  }
  return bound;
}

}  // namespace

void LoadGame_SetRunOptions(const LoadGameRunOptions& options) {
  g_loader.runOptions = options;
  GameHeader_SetRunFlags(options.inAWindow, options.launchedGame);
  Option_SetInAWindow(options.inAWindow);
}

bool LoadGame_CheckContainer(const uint8_t* data, uint64_t size, char* error, int errorBytes) {
  if (!data || size < kContainerHeaderBytes) {
    std::snprintf(error, errorBytes, "LOADGAME: the game data is %llu bytes, too short for a container",
                  static_cast<unsigned long long>(size));
    return false;
  }
  if (!SizeMatches(data, size)) {
    std::snprintf(error, errorBytes,
                  "LOADGAME: the game data's size field says %llu bytes, but the data has %llu bytes",
                  static_cast<unsigned long long>(ReadWord(data + 4)) + kContainerHeaderBytes,
                  static_cast<unsigned long long>(size));
    return false;
  }
  uint64_t at = kContainerHeaderBytes;
  while (at < size) {
    if (size - at < kChunkHeaderBytes) {
      std::snprintf(error, errorBytes, "LOADGAME: %llu stray bytes after the last chunk",
                    static_cast<unsigned long long>(size - at));
      return false;
    }
    const uint32_t length = ReadWord(data + at + 4);
    if (length > size - at - kChunkHeaderBytes) {
      char tag[5];
      std::memcpy(tag, data + at, 4);
      tag[4] = '\0';
      std::snprintf(error, errorBytes, "LOADGAME: [%s] the chunk's length %u runs past the end of the game data", tag,
                    length);
      return false;
    }
    at += kChunkHeaderBytes + length;
  }
  return true;
}

// Hands the interpreter's readers the kept code and string lists.
void ShareCode(uint8_t* data, uint32_t size) {
  VM_SetGameCode(data, size, g_loader.code.entries, g_loader.code.count, g_loader.strings.entries,
                 g_loader.strings.count, GameHeader_BytecodeVersion());
}

bool GetHeaderInformation(uint8_t* data, uint32_t size) {
  if (!data || !SizeMatches(data, size)) return true;
  char error[512];
  if (!LoadGame_CheckContainer(data, size, error, sizeof error)) {
    LoadGame_NoteError(error);
    return false;
  }
  bool ok = true;
  WalkChunks(data, size, [&](const char* tag, uint32_t payloadAt, uint32_t length) {
    if (length == 0) return true;
    const CGameChunk chunk(tag, data, size, payloadAt, length);
    if (!std::strcmp(tag, "GEN7") || !std::strcmp(tag, "GEN8") || !std::strcmp(tag, "GENL")) {
      Log("Get Header Information\n");
      if (!GameHeader_PrePass(chunk)) return ok = false;
      File_SetGameName(GameHeader_ProjectName());
      File_SetSaveAreaKind(File_SaveAreaKindFromInfoFlags(GameHeader_InfoFlags()));
      Log("InitOZLFunctions\n");
      g_ObjectModelMode = GameHeader_ObjectModelMode();
      g_loader.headerGeneration = kHeaderGenerationGEN8;
      if (g_loader.runOptions.initBuiltins) g_loader.runOptions.initBuiltins();
      // The header's bytecode version chooses the layout of "VARI", which comes before "STRG"
      // and may come without any code units: the interpreter's readers learn it here.
      ShareCode(data, size);
    } else if (!std::strcmp(tag, "CODE")) {
      Log("Code_Load()\n");
      if (!KeepList(chunk, &g_loader.code)) return ok = false;
      g_loader.hasCode = true;
      // A game that ships bytecode runs it, unless its code is compiled into this program.
      if (g_loader.code.count > 0 && Code_CompiledFunctionCount() == 0) {
        g_CodeCompiledMode = false;
        Code_SetBytecodeEntryCount(static_cast<int>(g_loader.code.count));
      }
      ShareCode(data, size);
    } else if (!std::strcmp(tag, "STRG")) {
      Log("ID_STRG\n");
      if (!KeepList(chunk, &g_loader.strings)) return ok = false;
      ShareCode(data, size);
    } else if (!std::strcmp(tag, "VARI")) {
      Log("VARI_Load()\n");
      const ChunkEntry* entry = FindEntry("VARI");
      if (entry && entry->read && !entry->read(chunk)) return ok = false;
    }
    return true;
  });
  return ok;
}

bool LoadGameData() {
  Log("LoadGameData()\n");
  return LoadGameChunks(LoadGame_Data(), LoadGame_DataSize());
}

bool LoadGameChunks(uint8_t* data, uint32_t size) {
  Log("initialise everything!\n");
  for (const ResetEntry& entry : kResets) {
    if (entry.reset) entry.reset();
  }
  Language_Free();
  g_loader.glob = KeptTable();
  MakeGlobalObject();
  Instance_SetVariableSlotCount(g_loader.link ? g_loader.link->instanceSlotCount : 0);

  char error[512];
  if (!LoadGame_CheckContainer(data, size, error, sizeof error)) {
    LoadGame_NoteError(error);
    return false;
  }
  bool ok = true;
  static char s_scopeTag[5];
  WalkChunks(data, size, [&](const char* tag, uint32_t payloadAt, uint32_t length) {
    g_RunnerLog->Output("Process Chunk: %s   %d\n", tag, static_cast<int>(length));
    const ChunkEntry* entry = FindEntry(tag);
    if (!entry) {
      int32_t number;
      std::memcpy(&number, tag, 4);
      g_RunnerLog->Output("unknown Chunk %s:%d\n", tag, number);
      LoadGame_KeepFirstError((std::string("LOADGAME: unknown chunk ") + tag).c_str());
      ok = false;
      return true;
    }
    if (length == 0 || entry->kind != ChunkKind::Read || !entry->read) return true;
    std::memcpy(s_scopeTag, tag, 5);
    MemoryManager::PushScope(s_scopeTag);
    const bool read = entry->read(CGameChunk(tag, data, size, payloadAt, length));
    MemoryManager::PopScope();
    // Later readers rely on earlier ones: a malformed chunk ends the walk.
    if (!read) ok = false;
    return read;
  });
  // The resource names exist only once every chunk is in.
  if (ok && g_ObjectModelMode) JS_InitResourceObject();
  if (!BindCompiledGame()) ok = false;
  return ok;
}

void LoadDebugFile(uint8_t* data, uint32_t size) {
  if (!data || !SizeMatches(data, size)) return;
  char error[512];
  if (!LoadGame_CheckContainer(data, size, error, sizeof error)) {
    g_RunnerLog->Output("%s (debug file ignored)\n", error);
    return;
  }
  VMDebugTable info, source, instances;
  WalkChunks(data, size, [&](const char* tag, uint32_t payloadAt, uint32_t length) {
    g_RunnerLog->Output("Process Chunk: %s   %d\n", tag, static_cast<int>(length));
    if (length == 0) return true;
    const CGameChunk chunk(tag, data, size, payloadAt, length);
    const auto hand = [&](const KeptTable& kept, VMDebugTable* table) {
      *table = {kept.entries, kept.count, payloadAt, payloadAt + length};
    };
    if (!std::strcmp(tag, "DBGI")) {
      if (KeepList(chunk, &g_loader.debugInfo)) hand(g_loader.debugInfo, &info);
    } else if (!std::strcmp(tag, "SCPT")) {
      if (KeepList(chunk, &g_loader.debugSource)) hand(g_loader.debugSource, &source);
    } else if (!std::strcmp(tag, "INST")) {
      if (KeepList(chunk, &g_loader.debugInstances)) hand(g_loader.debugInstances, &instances);
    }
    return true;
  });
  // The interpreter takes each unit's line table and source text from these as the units are made.
  VM_SetDebugTables(data, size, info, source);
  VM_SetDebugInstanceNames(instances);
}

namespace {

void ShowGameNotFound(const std::string& path) {
  char text[4200];
  std::snprintf(text, sizeof text, "Unable to find game!!: %s", path.c_str());
  MessageBox_Show("Error", text, MessageBoxStyle::Plain);
}

// Neither the command line, nor "data.win" beside the program, nor a file chooser gave a game:
// say how to give one, rather than ending without a word.
void SayNoGameGiven() {
  std::fprintf(stderr,
               "RUNNER: no game to run: give one with -game FILE or put \"data.win\" in %s (--help lists the "
               "options)\n",
               File_ExecutableDirectory());
}

// The linked bytes as a private copy-on-write mapping of the program file: the pages are read
// from the file only when a reader reaches them, and only the few the readers patch are copied.
// False (nothing taken) when the bytes are not in the program file's mapped segments.
bool AdoptLinkedMapping(const uint8_t* bytes, uint32_t size) {
  struct Found {
    uintptr_t address;
    uint32_t size;
    uint64_t fileOffset = 0;
    bool found = false;
  } found{reinterpret_cast<uintptr_t>(bytes), size};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* context) {
        auto* const want = static_cast<Found*>(context);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
          if (segment.p_type == PT_LOAD && want->address >= start &&
              want->address + want->size <= start + segment.p_filesz) {
            want->fileOffset = segment.p_offset + (want->address - start);
            want->found = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';  // the program itself
            return 1;
          }
        }
        return 0;
      },
      &found);
  if (!found.found) return false;
  const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t mapStart = found.fileOffset / page * page;
  const size_t mapBytes = static_cast<size_t>(found.fileOffset - mapStart + size);
  void* const mapping =
      mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, file, static_cast<off_t>(mapStart));
  close(file);
  if (mapping == MAP_FAILED) return false;
  uint8_t* const data = static_cast<uint8_t*>(mapping) + (found.fileOffset - mapStart);
  // The file must hold what the program was linked with: its ends are compared.
  const size_t edge = std::min<size_t>(size, 64);
  if (std::memcmp(data, bytes, edge) != 0 || std::memcmp(data + size - edge, bytes + size - edge, edge) != 0) {
    munmap(mapping, mapBytes);
    return false;
  }
  LoadGame_AdoptMapping(data, size, mapping, mapBytes);
  return true;
}

}  // namespace

bool RunnerLoadGame() {
  LoadGame_ClearError();
  const char* const gameFilePath = LoadGame_GameFilePath();
  g_RunnerLog->Output("RunnerLoadGame: %s\n", gameFilePath ? gameFilePath : "");
  delete g_loader.link;
  g_loader.link = new CompiledGameLink{};
  if (g_loader.runOptions.fillLink) {
    g_loader.runOptions.fillLink(g_loader.link);
    CompiledGameLink_Attach(g_loader.link);
  }
  File_SetFormerGameNames(g_loader.link->formerGameNames);
  const bool linkedData = g_loader.link->gameData != nullptr;
  std::string path;
  // The path as the command line or the file chooser named it: messages name it, not the
  // place in the bundle or the save area it resolves to.
  std::string named;
  if (linkedData) {
    path = GetExecutablePath();
  } else {
    if (gameFilePath) {
      path = gameFilePath;
    } else if (!g_loader.runOptions.headless) {
      if (char* chosen = File_PromptGameFile()) {
        path = chosen;
        MEM_FREE(chosen);
      }
    }
    named = path;
    if (!path.empty()) {
      // Read from the program's folder when the file is there, else through the save area.
      InitWorkingDirectory(path);
      char resolved[kResolvedPathBytes];
      const bool inBundle = LoadSave_BundleFileExists(path.c_str());
      if (inBundle ? LoadSave_ResolveBundlePath(resolved, sizeof resolved, path.c_str())
                   : LoadSave_ResolveSavePath(resolved, sizeof resolved, path.c_str())) {
        path = resolved;
      } else {
        path.clear();
      }
    }
  }
  if (path.empty()) {
    if (named.empty()) {
      SayNoGameGiven();
    } else {
      ShowGameNotFound(named);
    }
    return false;
  }
  if (named.empty()) named = path;
  g_RunnerLog->Output("RunnerLoadGame() - %s\n", path.c_str());
  InitWorkingDirectory(path);

  // "options.ini" in the game file's folder.
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) slash = path.find_last_of('\\');
  if (slash != std::string::npos) {
    const std::string ini = path.substr(0, slash) + "/options.ini";
    g_RunnerLog->Output("Checking if INIFile %s Exists\n", ini.c_str());
    IniLookup lookup;
    if (LoadSave_FileExists(ini.c_str()) && IniFile_Open(ini.c_str(), &lookup)) {
      if (g_loader.runOptions.iniSettings) ReadOptionsIni(lookup, g_loader.runOptions.iniSettings);
      IO_LoadVirtualButtonsIni(lookup);
    } else {
      g_RunnerLog->Output("!!!!No INI File %s\n", ini.c_str());
    }
  }

  // The debug side file: the path with its extension replaced.
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos) {
    const std::string debugPath = path.substr(0, dot) + ".qxdebug";
    if (LoadSave_BundleFileExists(debugPath.c_str())) {
      int64_t debugSize = 0;
      MEM_FREE(g_loader.debugData);
      g_loader.debugData = static_cast<uint8_t*>(LoadSave_ReadBundleFile(debugPath.c_str(), &debugSize));
      if (g_loader.debugData && debugSize <= UINT32_MAX)
        LoadDebugFile(g_loader.debugData, static_cast<uint32_t>(debugSize));
    }
  }

  g_RunnerLog->Output("Reading File %s\n", path.c_str());
  LoadGame_FreeData();
  if (linkedData) {
    // The linked bytes stay read-only: the readers patch the container (texture pages become
    // texture ids), so every load works on its own copy, as it does for a file.
    const uint64_t size = g_loader.link->gameDataSize;
    if (size > 0 && size <= UINT32_MAX && !AdoptLinkedMapping(g_loader.link->gameData, static_cast<uint32_t>(size))) {
      uint8_t* const copy = static_cast<uint8_t*>(MEM_ALLOC(size));
      if (copy) {
        std::memcpy(copy, g_loader.link->gameData, size);
        LoadGame_AdoptData(copy, static_cast<uint32_t>(size));
      }
    }
  } else {
    MemoryManager::PushScope("WAD file");
    int64_t size = 0;
    void* bytes = LoadSave_ReadFile(path.c_str(), &size);
    MemoryManager::PopScope();
    if (bytes && size > UINT32_MAX) {
      MEM_FREE(bytes);
      bytes = nullptr;
    }
    if (bytes) {
      LoadGame_AdoptData(static_cast<uint8_t*>(bytes), static_cast<uint32_t>(size));
      g_RunnerLog->Output("Loaded File %s(%d)\n", path.c_str(), static_cast<int>(size));
    } else {
      g_RunnerLog->Output("FAILED to load File %s\n", path.c_str());
    }
  }
  uint8_t* const data = LoadGame_Data();
  const uint32_t dataSize = LoadGame_DataSize();
  if (!data) {
    ShowGameNotFound(named);
    return false;
  }
  if (dataSize >= 4 && (!std::memcmp(data, "FORM", 4) || !std::memcmp(data, "MROF", 4))) {
    Log("IFF wad found\n");
  }
  // A container whose frame is broken is refused here, before any chunk is read.
  char error[512];
  if (!LoadGame_CheckContainer(data, dataSize, error, sizeof error)) {
    LoadGame_NoteError(error);
    MessageBox_Show("Error", error, MessageBoxStyle::Plain);
    return false;
  }
  return true;
}

void FreeGameData() {
  for (const ResetEntry& entry : kResets) {
    if (entry.freeAll) entry.freeAll();
  }
  LoadGame_FreeData();
  if (g_loader.link) {
    CompiledGameLink_Detach();
    delete g_loader.link;
    g_loader.link = nullptr;
  }
  MEM_FREE(g_loader.debugData);
  g_loader.debugData = nullptr;
  g_loader.debugInfo = g_loader.debugSource = g_loader.debugInstances = KeptTable();
  VM_SetDebugTables(nullptr, 0, VMDebugTable(), VMDebugTable());
  g_loader.glob = g_loader.code = g_loader.strings = KeptTable();
  g_loader.hasCode = false;
  VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
  FreeGlobalObject();
  if (g_ObjectModelMode) JS_Shutdown();
  Language_Free();
  Option_Free();
}

int LoadGame_HeaderGeneration() { return g_loader.headerGeneration; }
KeptTable LoadGame_GlobalInitialisers() { return g_loader.glob; }
KeptTable LoadGame_DebugInfo() { return g_loader.debugInfo; }
KeptTable LoadGame_DebugSource() { return g_loader.debugSource; }
KeptTable LoadGame_DebugInstanceNames() { return g_loader.debugInstances; }
CompiledGameLink* LoadGame_Link() { return g_loader.link; }
