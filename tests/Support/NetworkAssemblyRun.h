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

// One run of untrusted datagrams through a reliable socket's receive path, with the sends and
// timers around it. The input is records of a control byte, a length byte and that many bytes
// (the last cut short by the input's end). Control bits 0-1 pick one of four sender ports;
// bit 4 sends the bytes with Rely_Send instead of receiving them; bit 3 moves the clock 1.5 s
// and bit 2 runs the timers afterwards. The socket has no system socket, so nothing leaves.
void RelyReceiveRun_Once(const uint8_t* bytes, size_t size);
