#pragma once
// The asynchronous save and load built-ins, registered by InitBufferFunctions (the table and the
// request machinery are declared in Buffer_Manager.h).
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"

void F_BufferSaveAsync(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_BufferLoadAsync(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_BufferAsyncGroupBegin(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_BufferAsyncGroupEnd(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_BufferAsyncGroupOption(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
