#include "Files/Graphics/Text.h"

#include "Files/Support/NotBuilt.h"

void Text_ResetState() { NotBuilt_Say("TEXT", "text drawing", "there is no text state to drop"); }
