// The compiled game: its functions and linked data are added here as they are built. Compiled
// code includes only the compiled-code headers (ARCHITECTURE.md).
#include "Files/Code/CompiledGameLink.h"
