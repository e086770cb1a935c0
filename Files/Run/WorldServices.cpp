#include "Files/Run/WorldServices.h"

#include "Files/Graphics/Text.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/NotBuilt.h"

void Steam_Tick() { NotBuilt_Say("STEAM", "the Steam poll", "Steam is never polled"); }

void GR_ResetDrawState() { GR_Text_Reset(); }
