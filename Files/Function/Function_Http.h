#pragma once
// Bodies of the HTTP request built-ins ("http_post_string", "http_get", "http_get_file",
// "http_request"), registered with the file built-ins; each would return its request's id at once
// and answer later with asynchronous event 62. Not built yet (they come with the online
// services): until they are, each says so once on stderr, sends nothing and gives -1.
#include "Files/Code/Function.h"

void F_HttpPostString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_HttpGet(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_HttpGetFile(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_HttpRequest(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
