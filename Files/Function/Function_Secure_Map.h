#pragma once
// Bodies of the secure-map built-ins: a map written as a machine-bound header and the base64 form
// of its JSON text, to a save-area file or into a buffer, and read back. Registered with the
// other "ds_" built-ins; main thread only.
#include "Files/Code/Function.h"

// "ds_map_secure_save" (map, file name).
void F_DsMapSecureSave(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "ds_map_secure_load" (file name) -> new map handle, or -1.
void F_DsMapSecureLoad(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "ds_map_secure_load_buffer" (buffer) -> new map handle, or -1.
void F_DsMapSecureLoadBuffer(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "ds_map_secure_save_buffer" (map, buffer).
void F_DsMapSecureSaveBuffer(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
