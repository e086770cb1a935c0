#include "Files/Networking/Network.h"

#include <cstring>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Networking/Socket.h"
#include "Files/Object/EventPasses.h"
#include "Files/Support/DataStructuresHandles.h"

NetworkState g_Network;

bool Network_ChooseAddresses(const char* choice) {
  if (choice == nullptr) return true;
  if (std::strcmp(choice, "loopback") != 0) return false;
  g_Network.seams.bindAddress = NetAddress{{127, 0, 0, 1}, 0};
  g_Network.seams.broadcastAddress = NetAddress{{127, 0, 0, 1}, 0};
  g_Network.seams.resolve = [](const char*, NetAddress*) { return -2; };  // as "name not known"
  return true;
}

void Network_Reset() {
  Network_Shutdown();
  // The event map is the module's own: a reset frees it, unless a handler destroyed it and its
  // index went to a map of the script's.
  if (g_Network.eventMap >= 0 && g_DsMapTable.Holds(g_Network.eventMap, g_Network.eventMapGeneration))
    DsMap_Destroy(g_Network.eventMap);
  g_Network.slotsEnd = 0;
  g_Network.retiredSockets.clear();
  g_Network.retiredServers.clear();
  g_Network.eventMap = -1;
  g_Network.eventMapGeneration = 0;
  g_Network.lastResult = 0;
  g_Network.connectTimeoutMs = 50000;
  g_Network.nonBlocking = false;
  g_Network.readBudget = net_wire::kReadBudget;
  g_Network.busy = 0;
  g_Network.seams = NetworkSeams{};
  Rely_Reset();
}

NetworkBusy::~NetworkBusy() {
  if (--g_Network.busy > 0) return;
  // Freed in turn: a socket's destructor runs no script, so nothing is added meanwhile.
  g_Network.retiredSockets.clear();
  g_Network.retiredServers.clear();
}

void Network_RetireSocket(std::unique_ptr<qxSocket> socket) {
  if (!socket) return;
  Rely_Forget(socket.get());
  socket->Retire();
  socket->Close();
  if (g_Network.busy > 0) g_Network.retiredSockets.push_back(std::move(socket));
}

void Network_RetireServer(std::unique_ptr<qxServer> server) {
  if (!server) return;
  server->Retire();
  server->Shutdown();
  if (g_Network.busy > 0) g_Network.retiredServers.push_back(std::move(server));
}

// ---- The table ------------------------------------------------------------------------------

int32_t Network_AllocEntry() {
  for (int32_t i = 0; i < kNetworkSlots; ++i) {
    NetworkEntry& entry = g_Network.entries[i];
    if (entry.inUse) continue;
    entry.inUse = true;
    entry.ownedByServer = false;
    if (i >= g_Network.slotsEnd) g_Network.slotsEnd = i + 1;
    return i;
  }
  return -1;
}

NetworkEntry* Network_Entry(int32_t id) {
  if (id < 0 || id >= kNetworkSlots || !g_Network.entries[id].inUse) return nullptr;
  return &g_Network.entries[id];
}

qxSocket* Network_SenderOf(int32_t id) {
  NetworkEntry* const entry = Network_Entry(id);
  if (entry == nullptr) return nullptr;
  if (entry->socket) return entry->socket.get();
  return entry->server ? entry->server->Listener() : nullptr;
}

int32_t Network_FreeEntryOf(qxSocket* socket) {
  for (int32_t i = 0; i < kNetworkSlots; ++i) {
    NetworkEntry& entry = g_Network.entries[i];
    if (!entry.inUse || entry.socket.get() != socket) continue;
    entry.inUse = false;
    entry.ownedByServer = false;
    if (entry.socket) entry.socket->Shutdown();
    Network_RetireSocket(std::move(entry.socket));
    Network_RetireServer(std::move(entry.server));
    return i;
  }
  return -1;
}

void Network_DestroyEntry(int32_t id) {
  if (id < 0 || id >= kNetworkSlots) return;
  NetworkEntry& entry = g_Network.entries[id];
  if (!entry.inUse) return;
  entry.inUse = false;
  entry.ownedByServer = false;
  if (qxServer* const server = entry.server.get()) {
    // Its clients stay open as sockets of their own, which the poll reads from now on.
    for (NetworkEntry& other : g_Network.entries) {
      if (!other.ownedByServer || !other.socket || !server->HasMember(other.socket.get())) continue;
      server->RemoveClient(other.socket.get());
      other.ownedByServer = false;
    }
    Network_RetireServer(std::move(entry.server));
  }
  if (qxSocket* const socket = entry.socket.get()) {
    for (NetworkEntry& other : g_Network.entries)
      if (other.server) other.server->RemoveClient(socket);
    socket->Close();
    socket->m_state = CLIENT_CLOSED;
    socket->Shutdown();
    Network_RetireSocket(std::move(entry.socket));
  }
}

// ---- The poll -------------------------------------------------------------------------------

namespace {

// Whether the poll reads the slot's socket itself (a server reads its own clients).
bool PollReads(const NetworkEntry& entry) {
  const qxSocket* const socket = entry.socket.get();
  return entry.inUse && socket != nullptr && !entry.ownedByServer && socket->ReceiveCapacity() != 0 &&
         !socket->m_connecting && !socket->m_handshaking &&
         (socket->m_kind == SOCKET_TCP || socket->m_kind == SOCKET_UDP);
}

// One poll over every socket from the slot on that the network poll will read, so that an idle
// one costs no query of its own. A socket the look did not include (one whose connect ended this
// step, or made by a handler) is read as before.
void LookAtSockets(int32_t from) {
  NetworkPollLook& look = g_Network.look;
  look.count = 0;
  look.slotsBegin = from;
  look.slotsEnd = g_Network.slotsEnd;
  look.sendsAtLook = g_Network.sends;
  for (int32_t i = from; i < look.slotsEnd; ++i) {
    look.lookOf[i] = -1;
    const NetworkEntry& entry = g_Network.entries[i];
    if (!PollReads(entry) || entry.socket->m_handle == kNetNone) continue;
    look.lookOf[i] = static_cast<int16_t>(look.count);
    look.slots[look.count] = i;
    look.sockets[look.count] = entry.socket.get();
    look.handles[look.count] = entry.socket->m_handle;
    ++look.count;
  }
  if (look.count == 0) return;
  if (Net_PollRead(look.handles, look.count, look.ready, 0) < 0) {
    for (int32_t at = 0; at < look.count; ++at) look.ready[at] = true;  // no answer: read them all
  }
}

// False only for a socket the look found idle; the look holds the objects it saw, which the busy
// poll keeps alive, so a slot's new object is never taken for its old one.
bool MayHaveBytes(int32_t slot, const qxSocket* socket) {
  const NetworkPollLook& look = g_Network.look;
  if (slot < look.slotsBegin || slot >= look.slotsEnd) return true;
  const int at = look.lookOf[slot];
  if (at < 0 || look.sockets[at] != socket || look.handles[at] != socket->m_handle) return true;
  return look.ready[at];
}

}  // namespace

void Network_Poll() {
  const NetworkBusy busy;
  LookAtSockets(0);
  // The end is read afresh: a handler may take a new slot.
  for (int32_t i = 0; i < g_Network.slotsEnd; ++i) {
    // Each look reads the slot afresh: a handler may have changed it.
    if (!g_Network.entries[i].inUse) continue;
    if (qxSocket* const socket = g_Network.entries[i].socket.get()) socket->CheckConnect();
    if (qxServer* const server = g_Network.entries[i].server.get()) server->Poll();
    NetworkEntry& entry = g_Network.entries[i];
    if (!PollReads(entry)) continue;
    qxSocket* const socket = entry.socket.get();
    // What was sent since the look (a handler's reply, a server's answer) may be waiting on this
    // socket or a later one, which a poll socket by socket would read now: look again.
    if (g_Network.sends != g_Network.look.sendsAtLook) LookAtSockets(i);
    if (!socket->HoldsDatagram() && !MayHaveBytes(i, socket)) continue;
    if (socket->m_kind == SOCKET_TCP)
      socket->ReadTCP(nullptr);
    else
      socket->ReadUDP();
  }
  Rely_Tick();
}

void Network_PollServers() {
  const NetworkBusy busy;
  for (int32_t i = 0; i < g_Network.slotsEnd; ++i)
    if (qxServer* const server = g_Network.entries[i].inUse ? g_Network.entries[i].server.get() : nullptr)
      server->Poll();
}

void Network_Shutdown() {
  for (int32_t i = 0; i < kNetworkSlots; ++i) Network_DestroyEntry(i);
}

// ---- Events ---------------------------------------------------------------------------------

namespace {

// The one event map, kept by index and generation: when a handler destroyed it and the index
// went to a script's map, a new one is made rather than clearing the script's.
int32_t EventMap() {
  if (g_Network.eventMap >= 0 && g_DsMapTable.Holds(g_Network.eventMap, g_Network.eventMapGeneration)) {
    DsMap_Clear(g_Network.eventMap);
  } else {
    g_Network.eventMap = DsMap_Create();
    g_Network.eventMapGeneration = g_DsMapTable.Generation(g_Network.eventMap);
  }
  return g_Network.eventMap;
}

void Perform(int32_t map) {
  const NetworkBusy busy;
  const int32_t previous = Async_SetLoadMap(map);
  PerformNetworkingEvent();
  Async_SetLoadMap(previous);
}

}  // namespace

void Network_RaiseConnectEvent(int32_t serverId, int32_t socketId, int32_t port, const char* ip, bool connected) {
  const int32_t map = EventMap();
  DsMap_AddDoubleDirect(map, "type", connected ? 1 : 2);
  DsMap_AddDoubleDirect(map, "id", serverId);
  DsMap_AddDoubleDirect(map, "socket", socketId);
  DsMap_AddDoubleDirect(map, "port", port);
  DsMap_AddStringDirect(map, "ip", ip);
  Perform(map);
}

void Network_RaiseDataEvent(int32_t socketId, int32_t buffer, int32_t size, const char* ip, int32_t port) {
  const int32_t map = EventMap();
  DsMap_AddDoubleDirect(map, "type", 3);
  DsMap_AddDoubleDirect(map, "id", socketId);
  DsMap_AddDoubleDirect(map, "buffer", buffer);
  DsMap_AddDoubleDirect(map, "size", size);
  DsMap_AddStringDirect(map, "ip", ip);
  DsMap_AddDoubleDirect(map, "port", port);
  Perform(map);
}

void Network_RaiseConnectResult(int32_t socketId, bool succeeded) {
  const qxSocket* const socket = Network_SenderOf(socketId);
  const std::string ip = socket ? socket->m_ip : "";
  const int32_t port = socket ? socket->m_port : 0;
  const int32_t map = EventMap();
  DsMap_AddDoubleDirect(map, "type", 4);
  DsMap_AddDoubleDirect(map, "socket", socketId);
  DsMap_AddDoubleDirect(map, "id", socketId);
  DsMap_AddDoubleDirect(map, "succeeded", succeeded ? 1 : 0);
  DsMap_AddStringDirect(map, "ip", ip.c_str());
  DsMap_AddDoubleDirect(map, "port", port);
  Perform(map);
}
