#include "Files/Networking/HttpThreads.h"

#include "Files/Support/NotBuilt.h"

void Http_ReapThreads() {
  NotBuilt_Say("HTTP", "the HTTP request thread pool", "no request thread is started or closed");
}
