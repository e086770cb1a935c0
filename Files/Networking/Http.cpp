#include "Files/Networking/Http.h"

#include <cstring>

#include "Files/Support/NotBuilt.h"

bool Http_Get(const char*, HttpCompletion, HttpCleanup cleanup, void* request) {
  NotBuilt_Say("HTTP", "downloads", "nothing is fetched and the resource stays empty");
  if (cleanup) cleanup(request);
  return false;
}

bool Http_IsUrl(const char* name) {
  return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}
