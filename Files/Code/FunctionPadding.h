#pragma once
// Built-in bodies that read a fixed number of arguments by position, registered behind a call
// that pads a short argument list, so no body reads past the arguments it was given.
#include <cstring>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"

// Calls Body with at least Needed arguments: missing ones arrive as undefined plain copies
// (their getters then report them). Register this in place of Body.
template <BuiltinFunctionBody Body, int Needed>
void Function_Padded(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (argc >= Needed) {
    Body(result, self, other, argc, args);
    return;
  }
  ScriptValue padded[Needed > 0 ? Needed : 1];
  for (int i = 0; i < Needed; ++i) {
    if (i < argc) {
      std::memcpy(static_cast<void*>(&padded[i]), &args[i], sizeof(ScriptValue));
    } else {
      padded[i].i64 = 0;
      padded[i].flags = kValueFlagUncountedCopy;
      padded[i].kind = VALUE_UNDEFINED;
    }
  }
  Body(result, self, other, argc, padded);
}
