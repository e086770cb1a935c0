#pragma once
// The socket table and the network poll: scripts name sockets and servers by slots 0 to 1023 of
// one table; once a step the poll reads them, and every connect, disconnect, data arrival and
// non-blocking connect result runs other-event 68 at once with one shared event map as
// async_load. Objects a handler destroys are freed at the end of the poll (or of the built-in
// that was reading), never inside their own read. Main thread only.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Files/Networking/HttpThreads.h"
#include "host/net/Net.h"

class qxSocket;
class qxServer;

constexpr int kNetworkSlots = 1024;
// Clients one server may hold: the slots left beside the listening socket and the few the
// engine keeps for itself.
constexpr int kNetworkMaxClients = 1014;
constexpr int32_t kNetworkingEvent = 68;

struct NetworkEntry {
  bool inUse = false;
  bool ownedByServer = false;
  std::unique_ptr<qxSocket> socket;
  std::unique_ptr<qxServer> server;
};

// Where sockets reach outside the process: the address servers and bound sockets listen on
// (any), the broadcast destination (255.255.255.255) and the name resolver. Tests set loopback
// addresses and a table of names, so nothing they run leaves the machine.
struct NetworkSeams {
  NetAddress bindAddress;
  NetAddress broadcastAddress{{255, 255, 255, 255}, 0};
  // 0 and the name's address, or the resolver's error code.
  std::function<int(const char* name, NetAddress* out)> resolve = Net_Resolve;
};

// A reliable datagram sent and not yet acknowledged: its whole packet waits in a fast buffer
// (kept by index and serial) to go out again through the socket that first sent it.
struct RelyPending {
  uint32_t sequence = 0;
  int32_t buffer = -1;
  uint64_t bufferSerial = 0;
  std::string host;  // as the script gave it: a name is looked up again at each resend
  // The dotted address the host named at its last send ("" while it named none): only an
  // acknowledgement from this address and the port applies to the packet.
  char address[16] = {};
  int32_t port = 0;
  int32_t socketId = -1;
  qxSocket* socket = nullptr;  // forgotten with the socket (Rely_Forget), so never dangling
  int64_t sentAt = 0;
  bool acknowledgement = false;  // an acknowledgement packet: it may be given up, data never
};

// The numbers a peer's record remembers: those from its highest number down to this many below
// it. A number further below is refused unseen, as one inside that was seen before is: a replay
// is never raised again. 8,192 numbers hold a sender's resends while it numbers fewer than about
// 2,700 packets a second (every peer of its program draws on its one counter), in 1 KB a peer.
constexpr uint32_t kRelyReplayWindow = 8192;
// Bounds that keep a flood of senders from growing the module without end (tests lower them).
struct RelyLimits {
  // A peer that has sent no new number for this long is forgotten, with the acknowledgements
  // pending to it: a live engine peer sends one about every second (acknowledgements are
  // acknowledged in turn).
  int64_t silenceUs = 30000000;
  // Peers remembered at once. At the bound the longest-idle peer makes way for a new one, those
  // that never acknowledged a packet of this program before those that did.
  int32_t maxPeers = 256;
  // Acknowledgement packets pending to one peer at once; a new one gives up the oldest. A live
  // peer acknowledges each within a second or so, so it has one or two.
  int32_t acknowledgementsPerPeer = 4;
};

// One sender as a reliable socket knows it: the ring holds the numbers received, those from
// head up to tail still to be acknowledged; the window marks which numbers up to the highest have
// arrived (bit n mod kRelyReplayWindow for number n).
constexpr int kRelyRing = 255;
struct RelyPeer {
  std::string ip;
  int32_t port = 0;
  int32_t socketId = -1;
  qxSocket* socket = nullptr;
  uint32_t ring[kRelyRing] = {};
  uint8_t head = 0;
  uint8_t tail = 0;
  int64_t lastAck = 0;
  uint32_t highest = 0;
  uint64_t window[kRelyReplayWindow / 64] = {};
  int64_t lastNew = 0;      // when its last new number arrived: its idle time runs from here
  bool proven = false;      // an acknowledgement of its applied to a packet of this program
  bool ackGivenUp = false;  // an acknowledgement to it was given up at the bound of them
};

// The look of a network poll at the sockets it reads: their slots, objects and handles, and which
// of them the system found ready. The poll looks once at the start and again, at the slots it has
// still to visit, after anything was sent through the module's sockets.
struct NetworkPollLook {
  int32_t count = 0;
  int32_t slotsBegin = 0;  // the slots looked at: from slotsBegin up to slotsEnd
  int32_t slotsEnd = 0;
  uint32_t sendsAtLook = 0;  // NetworkState::sends when the look was taken
  int32_t slots[kNetworkSlots] = {};
  qxSocket* sockets[kNetworkSlots] = {};
  NetHandle handles[kNetworkSlots] = {};
  bool ready[kNetworkSlots] = {};
  // Per slot below slotsEnd: the index of its socket in the look, -1 when it did not include it.
  int16_t lookOf[kNetworkSlots] = {};
};

struct NetworkState {
  NetworkEntry entries[kNetworkSlots];
  // One past the highest slot taken since the module's start: the slots above it have always been
  // free, so the poll's walks end there.
  int32_t slotsEnd = 0;
  NetworkPollLook look;
  // Sends through any socket of the module (a running count): a send during a poll may have made
  // a socket the poll has still to read ready since its look.
  uint32_t sends = 0;
  int32_t eventMap = -1;
  uint32_t eventMapGeneration = 0;
  bool winsockStarted = false;
  int32_t lastResult = 0;
  // Configuration: option 0 (milliseconds) and option 1.
  int32_t connectTimeoutMs = 50000;
  bool nonBlocking = false;
  // Bytes one poll reads from one socket at most (net_wire::kReadBudget; tests lower it).
  int32_t readBudget = 1 << 20;
  // Polls and built-ins under way; while above 0, destroyed objects wait in the lists below.
  int32_t busy = 0;
  std::vector<std::unique_ptr<qxSocket>> retiredSockets;
  std::vector<std::unique_ptr<qxServer>> retiredServers;
  NetworkSeams seams;
  // Reliable UDP: one counter for every socket, the packets awaiting acknowledgement (oldest
  // first), the peers in order of first contact and the bounds on them.
  uint32_t relySequence = 1;
  std::list<RelyPending> relyPending;
  std::list<RelyPeer> relyPeers;
  RelyLimits relyLimits;
  // The HTTP request threads (HttpThreads.h); Network_Reset leaves them be.
  HttpPoolState http;
};
extern NetworkState g_Network;

// Destroys every slot and returns the module to its start (configuration and seams included).
void Network_Reset();
// The addresses a run chooses by name (QUORVEL_NETWORK): "loopback" makes servers and bound
// sockets listen on 127.0.0.1 only, sends broadcasts to 127.0.0.1 and looks no name up
// ("localhost" and dotted texts still connect), so that a run under test reaches nothing beyond
// the machine. Null keeps the module's addresses; false for a name it does not know, which
// keeps them too.
bool Network_ChooseAddresses(const char* choice);

// Holds deletions back while reads are under way; the last one out frees what was destroyed.
class NetworkBusy {
 public:
  NetworkBusy() { ++g_Network.busy; }
  ~NetworkBusy();
  NetworkBusy(const NetworkBusy&) = delete;
  NetworkBusy& operator=(const NetworkBusy&) = delete;
};

// Frees the object now, or once the reads under way are over.
void Network_RetireSocket(std::unique_ptr<qxSocket> socket);
void Network_RetireServer(std::unique_ptr<qxServer> server);

int32_t Network_AllocEntry();
// Frees the slot holding the socket (its objects deleted once no read is under way); -1 when
// no slot holds it.
int32_t Network_FreeEntryOf(qxSocket* socket);
void Network_DestroyEntry(int32_t id);
// The entry of a slot in use, or null (ids outside 0..1023 included).
NetworkEntry* Network_Entry(int32_t id);
// The socket that sends for a slot: its socket, or its server's listening socket; null for none.
qxSocket* Network_SenderOf(int32_t id);

void Network_Poll();
void Network_PollServers();
void Network_Shutdown();

void Network_RaiseConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected);
void Network_RaiseDataEvent(int32_t socketId, int32_t buffer, int32_t size, const char* ip, int32_t port);
void Network_RaiseConnectResult(int32_t socketId, bool succeeded);

// Reliable UDP. Packets are {CRC-32 of the rest, kind, sequence number} in little-endian words
// and the payload; kind 0 plain (no number: its payload starts at 8), 1 data, 2 the numbers
// acknowledged. Acknowledgements go out a second after a peer's last one (at once when 254 wait)
// and are numbered and acknowledged like data; an unacknowledged packet goes out again 3 s
// after its last send, one packet per step.
//
// Every datagram is untrusted. A peer is a socket and a sender's address and port; an
// acknowledgement cancels only packets its socket sent to its address and port. A number is
// raised once: the peer's window (kRelyReplayWindow) refuses a replay. A sender that restarts
// with its counter back at 1 from the same address and port is the same peer, and its numbers
// the window still holds are refused like a replay until its record lapses (RelyLimits::silenceUs
// without a new number; its engine's resends then deliver them); from a new port it is a new
// peer at once. The peers and the acknowledgements pending to them are bounded (RelyLimits);
// data packets are the script's own and keep their resends until acknowledged.
constexpr float kRelyAckInterval = 1.0f;
constexpr float kRelyResendInterval = 3.0f;
constexpr int kRelyHeader = 12;
// Sends the payload as a numbered data packet to host and port through the socket: the payload
// bytes sent, -4 when 12 bytes or fewer went out, or the negative send result.
int Rely_Send(qxSocket* socket, const char* host, int port, const uint8_t* payload, int size);
// A datagram a reliable socket received from its m_ip and m_port: where its payload starts, or
// -1 when there is nothing to deliver (a bad CRC, a short or unknown packet, a duplicate or an
// acknowledgement), each dropped case with a console line.
int Rely_Receive(qxSocket* socket, const uint8_t* datagram, int size);
// The timers, at the end of each poll.
void Rely_Tick();
// Drops the socket's pending packets and peers (it is being destroyed).
void Rely_Forget(const qxSocket* socket);
// Drops everything and restarts the counter at 1.
void Rely_Reset();

// A server of the kind on the port in the lowest free slot: the slot, or -1 after the report of
// a bad client count or a full table, or when the server cannot start.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw);

// Adds the fifteen network built-ins in their fixed rows.
void InitNetworkFunctions();
