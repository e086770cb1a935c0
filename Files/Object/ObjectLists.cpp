#include "Files/Object/ObjectLists.h"

#include "Files/Support/NotBuilt.h"

void ObjectLists_Free() { NotBuilt_Say("OBJECTLISTS", "the table of event object lists", "there are none to free"); }
