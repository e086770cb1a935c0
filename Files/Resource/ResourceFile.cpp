/*
 * Resolves a name to a path; a file in the save area hides a bundled one, even if resolving it
 * fails.
 */
#include "Files/Resource/ResourceFile.h"

#include "Files/IO/Win32/LoadSave.h"

bool Resource_FindLocalFile(const char* name, char* path, size_t size) {
  if (!name) return false;
  if (LoadSave_SaveFileExists(name)) return LoadSave_ResolveSavePath(path, size, name);
  if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveBundlePath(path, size, name);
  return false;
}
