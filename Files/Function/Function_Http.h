#pragma once
// Bodies of the HTTP request built-ins ("http_post_string", "http_get", "http_get_file",
// "http_request"), registered with the file built-ins. Each starts a request through the HTTP
// client (Files/Networking/Http.h) and returns its id at once, or -1 when the url argument is
// missing or does not begin with "http://" or "https://" (lower case) or no request was made.
// The answer comes as asynchronous event 62 with a map {"id", "url", "result", "http_status",
// "response_headers", "status"}: "result" is the body as text, the saved file's path
// ("http_get_file"), or the receiving buffer's new position ("http_request" with a buffer at
// position 0, whose map also has "contentLength" and "sizeDownloaded"). A request whose exchange
// failed, a body cut short of its Content-Length among them, has "status" -1 and an empty result
// and writes no file and no buffer. Main thread only.
#include "Files/Code/Function.h"

void F_HttpPostString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_HttpGet(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_HttpGetFile(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_HttpRequest(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
