#pragma once
// The socket table and the network poll: scripts name sockets and servers by slots 0 to 1023 of
// one table; once a step the poll reads them, and every connect, disconnect, data arrival and
// non-blocking connect result runs other-event 68 at once with one shared event map as
// async_load. Objects a handler destroys are freed at the end of the poll (or of the built-in
// that was reading), never inside their own read. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

struct NetworkState {
  NetworkEntry entries[kNetworkSlots];
  int32_t eventMap = -1;
  uint32_t eventMapGeneration = 0;
  bool winsockStarted = false;
  int32_t lastResult = 0;
  // Configuration: option 0 (milliseconds) and option 1.
  int32_t connectTimeoutMs = 50000;
  bool nonBlocking = false;
  // Polls and built-ins under way; while above 0, destroyed objects wait in the lists below.
  int32_t busy = 0;
  std::vector<std::unique_ptr<qxSocket>> retiredSockets;
  std::vector<std::unique_ptr<qxServer>> retiredServers;
  NetworkSeams seams;
};
extern NetworkState g_Network;

// Destroys every slot and returns the module to its start (configuration and seams included).
void Network_Reset();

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

// Reliable UDP is not built: Rely_Send gives -1, Rely_Receive hands the whole datagram on (0),
// Rely_Tick does nothing; each says so once.
int Rely_Send(qxSocket* socket, const char* host, int port, const uint8_t* payload, int size);
int Rely_Receive(qxSocket* socket, const uint8_t* datagram, int size);
void Rely_Tick();

// A server of the kind on the port in the lowest free slot: the slot, or -1 after the report of
// a bad client count or a full table, or when the server cannot start.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw);

// Adds the fifteen network built-ins in their fixed rows.
void InitNetworkFunctions();
