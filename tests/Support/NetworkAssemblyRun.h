#pragma once
// One run of untrusted bytes through a server's handshake and packet assembly, shared by the fuzz
// target and the replay of its kept inputs: a server that is not raw listens on 127.0.0.1, a
// plain socket connects and reads the greeting, then sends the input in segments (each segment
// is a length byte and that many bytes, the last one cut short by the input's end), the server
// polling after each until it has taken what was sent. A length byte of 0 sends nothing and lets
// one more segment go before that poll, so that several arrive together; an input of odd size
// lowers the read budget to 12 + size % 509 bytes. The client then closes and the server polls
// until the client is gone. Last, the segments go as datagrams (a length of 0 as an empty one) to
// a script UDP socket on 127.0.0.1, reliable when the input's size is a multiple of 3, which is
// polled until it has taken them all.
#include <cstddef>
#include <cstdint>

void NetworkAssemblyRun_Once(const uint8_t* bytes, size_t size);

// One run of untrusted datagrams through a reliable socket's receive path, with the sends and
// timers around it. The input is records of a control byte, a length byte and that many bytes
// (the last cut short by the input's end). Control bits 0-1 and 6-7 pick one of sixteen sender
// ports; bit 4 sends the bytes with Rely_Send instead of receiving them (to "localhost" with
// bit 5, else to "127.0.0.1"); bit 3 moves the clock 1.5 s and bit 2 runs the timers afterwards.
// The bounds are lowered (6 peers, 2 acknowledgements each, 6 s of silence) so that short inputs
// reach them; a run fails when they are passed or when a datagram cancels a data packet sent to
// another port. The socket has no system socket, so nothing leaves.
void RelyReceiveRun_Once(const uint8_t* bytes, size_t size);
