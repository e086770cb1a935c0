/*
 * Stands in for the table clear by reporting that nothing exists.
 */
#include "Files/Graphics/WindowTable.h"

#include "Files/Support/NotBuilt.h"

void WindowTable_Clear() {
  NotBuilt_Say("WINDOWTABLE", "the drawing code's window table", "there is nothing to clear");
}
