/*
 * Starting the interpreter only reports that compiled code alone runs.
 */
#include "Files/Code/VM.h"

#include "Files/Support/NotBuilt.h"

void VM_Init() { NotBuilt_Say("VM", "the bytecode interpreter", "only compiled code runs"); }
