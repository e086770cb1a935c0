#pragma once
// Loads the Steam client library at run time: by its path when one was set, else from the
// program's folder, else by the system loader's own search order. No run path is added, so how
// other libraries are found does not change.
#include <string>

struct SteamLibraryLoad {
  void* handle = nullptr;  // null when the load failed
  int error = 0;           // errno at the failure
};

// "" goes back to the program's folder and the search order.
void Steam_SetLibraryPath(const char* path);
SteamLibraryLoad SteamLibrary_Open(const char* programFolder);
// Null and *error set to errno (or ENOENT when errno says nothing) when the entry is missing.
void* SteamLibrary_Entry(void* handle, const char* name, int* error);
void SteamLibrary_Close(void* handle);
