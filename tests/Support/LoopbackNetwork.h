#pragma once
// Keeps the engine's sockets on this machine: servers and bound sockets listen on 127.0.0.1,
// broadcasts go to 127.0.0.1, and names are answered from a small table ("loop.test" is
// 127.0.0.1) instead of the system resolver. Every suite that may reach a network built-in
// installs it.
#include <cstring>
#include <string>

#include "Files/Networking/Network.h"

namespace loopback_network {

inline int g_resolverCalls = 0;

inline int ResolveFromTable(const char* name, NetAddress* out) {
  ++g_resolverCalls;
  if (name != nullptr && std::strcmp(name, "loop.test") == 0) {
    *out = NetAddress{{127, 0, 0, 1}, 0};
    return 0;
  }
  return -2;  // as the resolver's "name not known"
}

inline void Install() {
  g_Network.seams.bindAddress = NetAddress{{127, 0, 0, 1}, 0};
  g_Network.seams.broadcastAddress = NetAddress{{127, 0, 0, 1}, 0};
  g_Network.seams.resolve = ResolveFromTable;
  g_resolverCalls = 0;
}

}  // namespace loopback_network
