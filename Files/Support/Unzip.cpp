#include "Files/Support/Unzip.h"

#include "Files/Support/NotBuilt.h"

int Command_Unzip(const char* archivePath, const char* folderPath, int, int, int) {
  NotBuilt_Say("UNZIP", "the unzip command", "archives are not extracted and zip_unzip gives -1");
  return -1;
}
