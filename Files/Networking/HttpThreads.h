#pragma once
// The HTTP request threads as the asynchronous pass drives them: once a step, finished request
// threads are closed and waiting requests started. Not built yet (the online services come
// later): until then no request thread exists, and the first call says so once on stderr.

void Http_ReapThreads();
