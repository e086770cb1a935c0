/*
 * Keeps the one installed file access pointer and hands it to callers, null included.
 */
#include "Files/Support/FileAccess.h"

namespace {
IFileAccess* g_access = nullptr;
}  // namespace

IFileAccess* FileAccess_Install(IFileAccess* access) {
  IFileAccess* const previous = g_access;
  g_access = access;
  return previous;
}

IFileAccess* FileAccess() { return g_access; }
