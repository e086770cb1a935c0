#pragma once
// Bodies of the secure-map built-ins: a map written as a header bound to this machine followed by
// the base64 form of the map's JSON text and its zero byte, to a save-area file or into a buffer,
// and read back only where the header matches. Registered with the other "ds_" built-ins; main
// thread only.
#include <cstdint>

#include "Files/Code/Function.h"

// Characters of the machine header: two interleaved 40-digit SHA-1 texts.
constexpr int kSecureHeaderLength = 80;

// "ds_map_secure_save" (map, file name) -> 0. A handle that names no map saves "{ }"; a file that
// cannot be written is logged ("DS: [name] cannot be written: reason") and the result stays 0.
void F_DsMapSecureSave(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "ds_map_secure_load" (file name) -> new map handle, or -1 (no file, another machine's or a
// changed header, a body that is no JSON object). Nothing is reported.
void F_DsMapSecureLoad(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "ds_map_secure_load_buffer" (buffer) -> new map handle, or -1; reads from the buffer's position.
void F_DsMapSecureLoadBuffer(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// "ds_map_secure_save_buffer" (map, buffer) -> the result of the buffer write of the secure text
// as text without terminator (0, -1 for a bad buffer index after its report, the write codes).
void F_DsMapSecureSaveBuffer(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// This machine's header, computed from the machine identifier each time: a new memory-manager
// text (MEM_FREE) of kSecureHeaderLength lower-case hexadecimal digits and a zero byte.
char* DsMapSecure_MachineHeader();
// True when the first kSecureHeaderLength characters of text equal this machine's header (a
// shorter text, cut by its zero byte, never does). Null gives false.
bool DsMapSecure_CheckHeader(const char* text);
