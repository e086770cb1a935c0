#include "Files/Font/DebugFont.h"

#include "Files/Font/Font.h"
#include "Files/Support/NotBuilt.h"

std::unique_ptr<CFontOZ> DebugFont_Create() {
  NotBuilt_Say("TEXT", "the debug font", "text drawn without a font draws nothing and measures 0");
  return std::make_unique<CFontOZ>();
}
