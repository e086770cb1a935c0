#pragma once
// Steam as the runner drives it: start-up (by the Steam built-ins' registrar, for the game's
// application id), the poll in each step and the shutdown. Application id 0 leaves Steam off
// without a word: nothing is logged, written or loaded.
#include <cstdint>

// True while Steam is started; every steam_* built-in tests it first.
bool Steam_Initialised();
// Starts Steam for the header's application id; logs "Steam already initialised\n" when it is
// started or an attempt failed before.
void Steam_Init();
// The same for a given application id (negative: started without writing "steam_appid.txt").
void Steam_InitForAppId(int32_t appId);
// Shuts Steam down ("Steam_Shutdown\n" when it was started); a later Steam_Init starts it anew.
void Steam_Shutdown();
// Where "steam_appid.txt" and the library are looked for; null: the program's folder.
void Steam_SetProgramFolder(const char* folder);
// Forgets a failed start-up, which otherwise lasts as long as the process.
void Steam_ForgetFailure();
// Adds the Steam built-ins to the built-in function table in their fixed order, after starting
// Steam.
void InitSteamFunctions();
