#include "Files/Motion/MotionGrid.h"

#include "Files/Support/NotBuilt.h"

void MotionGrid_FreeAll() { NotBuilt_Say("MOTIONGRID", "motion planning", "there are no grids to free"); }
