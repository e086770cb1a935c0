#pragma once
// One run of untrusted bytes through a server's handshake and packet assembly, shared by the fuzz
// target and the replay of its kept inputs: a server that is not raw listens on 127.0.0.1, a
// plain socket connects and reads the greeting, then sends the input in segments (each segment
// is a length byte and that many bytes, the last one cut short by the input's end), the server
// polling after each until it has taken what was sent. The client then closes and the server
// polls until the client is gone.
#include <cstddef>
#include <cstdint>

void NetworkAssemblyRun_Once(const uint8_t* bytes, size_t size);
