#pragma once
// Asynchronous HTTP GET requests: the sprite and background adds load images from http(s) URLs
// in the background. Not built yet: the online services come later; until then a request says
// so once on stderr, is never sent, and its request record is handed straight to the clean-up.
#include <cstdint>

// Runs on the main thread when the download ends: the caller's request record, the HTTP status,
// and the data (null and 0 when none arrived).
using HttpCompletion = void (*)(void* request, const char* url, int32_t httpStatus, const uint8_t* data, int64_t size);
// Releases the caller's request record once the request is over (also when it never started).
using HttpCleanup = void (*)(void* request);

// Starts a download of url. False when it could not be started; cleanup has then run already.
bool Http_Get(const char* url, HttpCompletion completion, HttpCleanup cleanup, void* request);
// True when name begins with "http://" or "https://".
bool Http_IsUrl(const char* name);
