#include "Files/IO/Win32/LoadSave.h"

#include <atomic>
#include <cstdio>

namespace {

void ReportNotBuilt() {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) fprintf(stderr, "LOADSAVE: the file layer is not built yet; every file reads as missing\n");
}

}  // namespace

bool LoadSave_SaveFileExists(const char*) {
  ReportNotBuilt();
  return false;
}

bool LoadSave_BundleFileExists(const char*) {
  ReportNotBuilt();
  return false;
}

void* LoadSave_ReadSaveFile(const char*, int64_t* size) {
  ReportNotBuilt();
  if (size) *size = 0;
  return nullptr;
}

void* LoadSave_ReadBundleFile(const char*, int64_t* size) {
  ReportNotBuilt();
  if (size) *size = 0;
  return nullptr;
}
