/*
 * Resets the drawing state by forwarding to the text module's reset.
 */
#include "Files/Run/WorldServices.h"

#include "Files/Graphics/Text.h"

void GR_ResetDrawState() { GR_Text_Reset(); }
