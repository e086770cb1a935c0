/*
 * Finds and opens the Steam library with dlopen and looks up its entry points, turning failures
 * into errno values for the caller.
 */
#include "host/steam/SteamLoader.h"

#include <dlfcn.h>

#include <cerrno>

namespace {
constexpr const char* kLibraryName = "libsteam_api.so";
std::string g_libraryPath;
}  // namespace

void Steam_SetLibraryPath(const char* path) { g_libraryPath = path ? path : ""; }

SteamLibraryLoad SteamLibrary_Open(const char* programFolder) {
  SteamLibraryLoad load;
  auto tryOpen = [&](const std::string& path) {
    errno = 0;
    load.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (load.handle) return true;
    load.error = errno;
    return false;
  };
  // A set path is final: if it fails, neither the program folder nor the system's search is tried.
  if (!g_libraryPath.empty()) {
    tryOpen(g_libraryPath);
  } else if (!(programFolder && *programFolder && tryOpen(std::string(programFolder) + "/" + kLibraryName))) {
    tryOpen(kLibraryName);
  }
  // dlopen need not set errno, so a failure without one is reported as ENOENT.
  if (!load.handle && load.error == 0) load.error = ENOENT;
  return load;
}

void* SteamLibrary_Entry(void* handle, const char* name, int* error) {
  dlerror();
  errno = 0;
  void* entry = dlsym(handle, name);
  if (!entry && error) *error = errno ? errno : ENOENT;
  return entry;
}

void SteamLibrary_Close(void* handle) {
  if (handle) dlclose(handle);
}
