#include "Files/Runner/Runner.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Files/Background/BackgroundTable.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Crc32.h"
#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Console.h"
#include "Files/Code/Constant.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeRandom.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Font/FontTable.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Pellux_Functions.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics/Text.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/VertexBuffer.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/PlatformConstants.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Motion/MotionGrid.h"
#include "Files/Networking/HttpThreads.h"
#include "Files/Networking/Network.h"
#include "Files/Object/CoreServices.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Options/GameOptions.h"
#include "Files/Options/OptionsIni.h"
#include "Files/Particle/Particle.h"
#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"
#include "Files/Run/Highscore.h"
#include "Files/Run/Run.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/ErrorReporter.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Runner/Version.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Sound.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Steam/Steam.h"
#include "Files/Support/MessageBox.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Files/Timeline/Timeline.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "Files/javascript/Properties.h"
#include "Platform/MemoryManager.h"
#include "Win32/WinMain.h"
#include "Win32/Window.h"
#include "host/Backends.h"
#include "host/window/MessageBoxPresenter.h"

namespace {

CompiledGameFill g_compiledGame = nullptr;
OptionsIniSettings g_iniSettings;

void Log(const char* text) { g_RunnerLog->Output("%s", text); }

// Shows a start-up failure: leaves full screen and shows the text in a topmost box captioned
// with the game's name.
void ShowMessageBox(const char* text) {
  GR_D3D_LeaveFullscreen();
  const char* const caption = GameHeader_DisplayName();
  MessageBox_Show(caption ? caption : "", text, MessageBoxStyle::Topmost);
}

// The command line's choices, which "options.ini" may not override, go into the settings first.
void FillIniSettingsFromCommandLine() {
  g_iniSettings = OptionsIniSettings{};
  g_iniSettings.vertexBufferMethodFromCommandLine = g_RunOptions.vertexBuffers != VertexBufferChoice::NotChosen;
  if (g_iniSettings.vertexBufferMethodFromCommandLine) {
    g_iniSettings.vertexBufferMethod = static_cast<int>(g_RunOptions.vertexBuffers);
  }
  g_iniSettings.manualVsync = g_RunOptions.manualVSync;
  g_iniSettings.sleepMarginMs = Timing_SleepMargin();
  g_iniSettings.sleepMarginFromCommandLine = g_RunOptions.sleepMarginGiven;
  g_iniSettings.debugMode = g_RunOptions.debugMode;
  g_iniSettings.debugOverlayFlags = static_cast<int>(g_RunOptions.debugOverlayFlags);
  g_iniSettings.trace = g_RunOptions.trace;
}

// What "options.ini" decided goes back to its readers.
void ApplyIniSettings() {
  Timing_SetSleepMargin(g_iniSettings.sleepMarginMs);
  g_RunOptions.manualVSync = g_iniSettings.manualVsync;
  AlternateSyncMethod = g_iniSettings.manualVsync;
  if (g_iniSettings.debugMode && !g_RunOptions.debugMode) Physics_SetAssertHandler();
  g_RunOptions.debugMode = g_iniSettings.debugMode;
  g_RunOptions.debugOverlayFlags = static_cast<uint32_t>(g_iniSettings.debugOverlayFlags);
  g_RunOptions.trace = g_iniSettings.trace;
  GR_Batch_SetMethod(g_iniSettings.vertexBufferMethod);
  GR_D3D_SetCreateOnDemand(g_iniSettings.createTexturesOnDemand);
}

// A load that found no usable game data: a game launched by another one ends its game (the run
// then goes back to the launching game); any other run ends the process.
void FailLoad() {
  if (g_LaunchedGame) {
    Game_End();
    return;
  }
  std::fflush(stdout);
  std::exit(1);
}

// RunnerLoadGame with the run's choices; false after FailLoad for a launched game.
bool LoadTheGame() {
  FillIniSettingsFromCommandLine();
  LoadGameRunOptions options;
  options.headless = g_RunOptions.headless;
  options.inAWindow = g_RunOptions.inAWindow;
  options.launchedGame = g_LaunchedGame;
  options.iniSettings = &g_iniSettings;
  options.fillLink = g_compiledGame;
  options.initBuiltins = InitOZLFunctions;
  LoadGame_SetRunOptions(options);
  // The program directory follows the game file this run found.
  LoadSave_ResetRun();
  GameHeader_SetRunFlags(g_RunOptions.inAWindow, g_LaunchedGame);
  Option_SetInAWindow(g_RunOptions.inAWindow);

  if (!RunnerLoadGame()) {
    FailLoad();
    return false;
  }
  ApplyIniSettings();
  const CompiledGameLink* const link = LoadGame_Link();
  if (link && link->gameData) {
    File_SetGameFilePath(GetExecutablePath());
  }
  if (!Runner_RunningGamePath() && Runner_GameFilePath()) {
    Runner_KeepRunningGamePath(Runner_GameFilePath());
  }
  return true;
}

// The header pre-pass; a malformed header is a game that cannot run, as if none was found.
bool ReadHeader() {
  if (GetHeaderInformation(LoadGame_Data(), LoadGame_DataSize())) return true;
  ShowMessageBox(LoadGame_LastError());
  FailLoad();
  return false;
}

void CreateMainWindow() {
  MainWindowSettings settings;
  settings.infoFlags = GameHeader_InfoFlags();
  settings.hasExitTarget = CommandLine_ExitValue() != nullptr;
  settings.caption = GameHeader_DisplayName() ? GameHeader_DisplayName() : "";
  MainWindow_Create(static_cast<int32_t>(GameHeader_WindowWidth()), static_cast<int32_t>(GameHeader_WindowHeight()),
                    settings);
}

// The display-mode codes of the options chunk.
struct DisplayModeRequest {
  int32_t width = -1;
  int32_t height = -1;
  int32_t frequency = 255;
  int32_t colourDepth = 255;
};

DisplayModeRequest MapDisplayMode() {
  static constexpr int32_t kResolutions[][2] = {{320, 240},  {640, 480},   {800, 600},
                                                {1024, 768}, {1280, 1024}, {1600, 1200}};
  static constexpr int32_t kFrequencies[] = {60, 70, 85, 100, 120};
  DisplayModeRequest request;
  const int32_t depth = Option_ColourDepth();
  if (depth == 1) request.colourDepth = 16;
  if (depth == 2) request.colourDepth = 32;
  const int32_t resolution = Option_Resolution();
  if (resolution >= 1 && resolution <= 6) {
    request.width = kResolutions[resolution - 1][0];
    request.height = kResolutions[resolution - 1][1];
  }
  const int32_t frequency = Option_Frequency();
  if (frequency >= 1 && frequency <= 5) request.frequency = kFrequencies[frequency - 1];
  return request;
}

// The constants of the options chunk as name and value pairs.
bool PrepareConstants() {
  std::vector<const char*> pairs;
  for (int i = 0; i < Option_ConstantCount(); ++i) {
    pairs.push_back(Option_ConstantName(i));
    pairs.push_back(Option_ConstantValue(i));
  }
  return Code_Constant_Prepare(pairs.data(), Option_ConstantCount());
}

bool PrepareScripts() {
  const KeptTable glob = LoadGame_GlobalInitialisers();
  std::vector<int32_t> initialisers(glob.count);
  for (uint32_t i = 0; i < glob.count; ++i) {
    const uint8_t* const word = glob.entries + i * 4;
    initialisers[i] =
        static_cast<int32_t>(word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24);
  }
  // The global initialisers run with the global object as self and other. It is a plain script
  // object, not an instance: compiled code reaches self's variables through the script-object
  // interface only, which the global object has.
  return Script_Prepare(initialisers.data(), static_cast<int>(initialisers.size()),
                        reinterpret_cast<CInstance*>(Variable_GlobalObject()));
}

bool PrepareSounds() {
  Sound_StartUp();
  const bool ok = Sound_Prepare() == 1;
  if (ok) Audio_PrepareSounds();
  return ok;
}

}  // namespace

void Runner_SetCompiledGame(CompiledGameFill fill) { g_compiledGame = fill; }

bool Runner_HasCompiledGame() { return g_compiledGame != nullptr; }

void InitRunGlobals() {
  g_RunFlag = false;
  // The quit the last run posted at its end was for its own window, gone since.
  Run_ForgetQuit();
  g_Paused = false;
  g_RunGlobals = RunGlobals{};
  g_RunGlobals.captionScore = "Score: '";
  g_RunGlobals.captionLives = "Lives: ";
  g_RunGlobals.captionHealth = "Health: ";
  g_StepCounter = 0;
  g_DrawingEnabled = true;
}

void ResetRunGlobals() {
  g_RunGlobals.captionScore.clear();
  g_RunGlobals.captionLives.clear();
  g_RunGlobals.captionHealth.clear();
  Runner_SetGameFilePath(nullptr);
  g_RunGlobals.applicationSurface = RunGlobals::kApplicationSurfaceNotCreated;
  g_RunGlobals.applicationSurfaceWantedWidth = -1;
  g_RunGlobals.applicationSurfaceWantedHeight = -1;
  g_RunGlobals.applicationSurfaceWidth = -1;
  g_RunGlobals.applicationSurfaceHeight = -1;
  g_RunGlobals.applicationSurfaceDrawEnabled = true;
  g_RunGlobals.applicationSurfaceEnabled = true;
  g_RunGlobals.gameId = 0;
  File_SetWorkingDirectory(nullptr);
  LoadSave_ResetRun();
  QXObjectBase::DeleteFreeList();
}

namespace {

// The profiler's clock and the services its dump file needs, from the engine.
class CProfilerServices final : public IProfilerServices {
 public:
  uint64_t Now() override { return static_cast<uint64_t>(Timing_Time()); }
  bool ResolveDumpPath(const char* name, std::string* path) override {
    char* folder = Filename_GetDir(name);
    const bool bare = folder == nullptr || folder[0] == '\0';
    MEM_FREE(folder);
    if (!bare) {
      *path = name;
      return true;
    }
    char resolved[1024];
    if (!LoadSave_ResolveSavePath(resolved, sizeof(resolved), name)) return false;
    // The save area's folder may not exist until the run writes something there.
    Directory_CreateForFile(resolved);
    *path = resolved;
    return true;
  }
  std::string GameFilePath() override {
    const char* path = LoadGame_GameFilePath();
    return path ? path : "";
  }
  int OSType() override { return 0; }  // os_type reads 0 (Windows) for this game
};

CProfilerServices g_profilerServices;

}  // namespace

void Runner_InstallSeams() {
  Profiler::InstallServices(&g_profilerServices);
  Error_InstallReporter();
  HostWindow_InstallMessageBoxes();
  World_InstallCoreServices();
  VM_InstallCodeHooks();
  JS_InstallObjectModel();
  Console_SetCaptureHook(Debug_SendText);
  // QUORVEL_NETWORK=loopback keeps every socket of the run on the machine (the example's test).
  if (const char* const choice = HostBackends_Requested("QUORVEL_NETWORK"); !Network_ChooseAddresses(choice))
    g_RunnerLog->Output("NETWORK: [%s] named by QUORVEL_NETWORK is no choice; the addresses stay\n", choice);
}

bool RunnerInitModules() {
  GR_RegisterEmbeddedImages(g_EmbeddedImageTable, g_EmbeddedImageTableSize);
  Timing_Init();
  CRC32_InitTable();
  InitWindowsLibraries();
  File_GetTempDirectory();
  GR_Draw_Init();
  Code_Constant_Init();
  Pellux_RegisterConstants();
  Window_ClearPorts();
  Particle_ResetAll();
  InitRunGlobals();
  Audio_StartHook();
  Variable_BuiltIn_Init();
  // 13. The path table needs no clearing here: the loader's reset and FreeGameData empty it.
  Highscore_Init();
  Run_ClearPendingLists();
  InitCameraFunctions();
  ProcessMessages();
  return true;
}

void RunnerStart() {
  g_RunnerLog->Output(
      "\n***************************************\n*     Pellux Runner v%d.%d(%d)[r%d]    *"
      "\n***************************************\t \n",
      kRunnerVersionMajor, kRunnerVersionMinor, kRunnerVersionBuild, kRunnerVersionRevision);
  // The allocation log tells the main thread by its thread id, so the thread needs no mark.
  if (!LoadTheGame()) return;

  Log("Get Resolution\n");
  if (!ReadHeader()) return;

  Log("Create Window\n");
  CreateMainWindow();

  Log("Init Graphics\n");
  if (!InitGraphics()) return;

  Log("IO Init\n");
  IO_Init();
  Log("Process Messages\n");
  ProcessMessages();
  Log("Splash!\n");
  Log("Start Frame\n");
  Start_Frame();
  Log("Part Create Textures\n");
  Particle_CreateTextures();
  Log("Debug Init Remote Interface\n");
  Debug_InitRemoteInterface();
  Log("VM Init\n");
  VM_Init();
  Log("Create Score Form\n");
  Log("Create Load Form\n");
  Log("Create Error Form\n");
  Error_CreateForm();
  Log("Do The Work\n");
  PrepareGame();
}

bool InitGraphics() {
  if (Option_IsSet(OPTION_CHANGE_DISPLAY_MODE)) {
    const DisplayModeRequest mode = MapDisplayMode();
    Display_SetAll(mode.width, mode.height, mode.frequency, mode.colourDepth);
  }
  // The command line's choices for the device.
  if (g_RunOptions.softwareVertexProcessing) GR_D3D_SetSoftwareVertexProcessing(true);
  if (g_RunOptions.intelWorkarounds) ManualClears = true;
  GR_D3D_SetVanillaGraphics(g_RunOptions.vanillaGFX);
  Display_Start();
  Log("GR_D3D_Init()\n");
  if (!GR_D3D_Init(nullptr, static_cast<int32_t>(GameHeader_WindowWidth()),
                   static_cast<int32_t>(GameHeader_WindowHeight()), GameHeader_InfoFlags())) {
    return false;
  }
  Log("Background_InitTextures()\n");
  Background_InitTextures();
  Log("Sprite_InitTextures()\n");
  Sprite_InitTextures();
  Log("Font_InitTextures()\n");
  Font_InitTextures();
  return true;
}

bool PrepareGame() {
  RuntimeRandom_Seed(kRuntimeSeed);
  if (!LoadGameData()) {
    Log("Failed to load the game\n");
    // The run ends with status 1: whoever started it learns why, with or without a log.
    const char* const why = LoadGame_LastError();
    std::fprintf(stderr, "Failed to load the game%s%s\n", *why ? ": " : "", why);
    return false;
  }
  Variable_Global_InitFlags();
  Log("PrepareGame()\n");
  if (!PrepareGameSteps()) return false;
  Log("Run_Start\n");
  Run_Start();
  return true;
}

bool PrepareGameSteps() {
  struct Step {
    const char* logLine;
    bool (*run)();
    const char* failure;  // null: the step cannot fail
  };
  static const Step kSteps[] = {
      {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
      {"Code_Constant_Prepare() \n", PrepareConstants, "Failed to define the constants."},
      {"Script_Prepare() \n", PrepareScripts, "Failed to compile the scripts."},
      {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
      {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
      {"Room_Prepare() \n", [] { return Room_Prepare(), true; }, nullptr},
      {"Sound_Prepare() \n", PrepareSounds, "Failed to prepare the sounds."},
      {"InitGraphics() \n", [] { return true; }, nullptr},
  };
  for (const Step& step : kSteps) {
    Log(step.logLine);
    if (!step.run() && step.failure) {
      ShowMessageBox(step.failure);
      return false;
    }
  }
  Log("Finished PrepareGame() \n");
  return true;
}

void InitOZLFunctions() {
  struct Registration {
    const char* logLine;
    void (*registrars[4])();
  };
  static const Registration kRegistrations[] = {
      {"HighScore..", {Highscore_Load}},
      {"Game..", {InitGameFunctions}},
      {"Math..", {InitMathFunctions}},
      {"Graphic..", {InitGraphicFunctions}},
      {"Action..", {InitActionFunctions}},
      {"File..", {InitFileFunctions}},
      {"Resource..", {InitResourceFunctions}},
      {"Interaction..", {InitInteractionFunctions}},
      {"3D..", {Init3DFunctions}},
      {"Particle..", {InitParticleFunctions}},
      {"Misc..", {InitMiscFunctions}},
      {"DS..", {InitDSFunctions}},
      {"Sound..", {InitSoundFunctions}},
      {"Physics..", {InitPhysicsFunctions}},
      {"Gamepad..", {InitGamepadFunctions}},
      {"Buffers..", {InitBufferFunctions, InitVertexFunctions}},
      {"Networking..", {InitNetworkFunctions}},
      {"Shaders..",
       {InitShaderFunctions, InitVertexFormatFunctions, InitSteamFunctions, InitPushNotificationFunctions}},
      {"Pellux..", {InitPelluxFunctions, InitLiveTileFunctions, InitLayerFunctions}},
  };
  for (const Registration& registration : kRegistrations) {
    Log(registration.logLine);
    for (void (*registrar)() : registration.registrars) {
      if (registrar) registrar();
    }
  }
  Log("Fini\n");
}

void RunnerFinishRun() {
  // Saves the run asked for are written (a save asked in the step that ends the game is the
  // player's progress); then the requests it left pending end without their events (their
  // threads first, which the list's clean-up needs ended), and no group outlives the run.
  AsyncSaveLoad_WritePendingSaves();
  Http_Shutdown();
  Async_ForgetRequests();
  AsyncSaveLoad_Reset();
  File_CloseAll();
  IO_End();
  Sound_ShutDown();
  Profiler::DumpIfAsked();
}

void RunnerShutdown() {
  Pellux_Finish();
  Network_Shutdown();
  Steam_Shutdown();
  Highscore_Save();
  Code_Constant_Finish();
  Code_Function_Finish();
  Code_Finish();
  Code_Variable_Finish();
  MotionGrid_FreeAll();
  Room_FreeAll();
  Instance_DeleteAll();
  Run_FreePersistentList();
  ObjectLists_Free();
  Object_FreeAll();
  Particle_Shutdown();
  Sprite_FreeAll();
  File_DeleteTempDirectory();
  GraphicsFlush();
  VertexBuffer_FreeAll();
  VertexFormat_Shutdown();
  Background_FreeAll();
  GR_Texture_FreeAll();
  Script_Shutdown();
  Variable_Finish();
  Font_FreeAll();
  Text_ResetState();
  File_FreeTables();
  TimeLine_FreeAll();
  FreeGameData();
  Sound_FreeAll();
  // After the sounds: a buffer sound reads its buffer until the sounds go.
  Buffer_DeleteAll();
  Profiler::Shutdown();
  Display_Finish();
  GR_D3D_Shutdown();
  MainWindow_Destroy();
  ShutdownGdiplus();
}
