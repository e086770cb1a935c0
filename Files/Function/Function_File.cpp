#include "Files/Function/Function_File.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("FILEFUNCTIONS", "the file built-in library", "scripts cannot open files"); }
}  // namespace

void InitFileFunctions() { SayNotBuilt(); }
void File_CloseAll() { SayNotBuilt(); }
void File_FreeTables() { SayNotBuilt(); }
