/*
 * Runs a listening TCP or UDP endpoint and the clients attached to it. Start opens and binds the
 * listener; Poll then drains datagrams through it or, for TCP, asks which members are readable,
 * accepts on the listener and lets clients read. What they read comes back through OnPacket, which
 * checks the handshake answer first and afterwards raises data or serves the debugger. The member
 * set holds bare pointers, while clients are owned by g_Network.entries or, for debugger clients,
 * by m_debugClients, so a client leaves the set before its owner gives it up.
 */
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Debug/Debugger.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"

using namespace net_wire;

// ---- SocketSet ------------------------------------------------------------------------------

bool SocketSet::Add(qxSocket* socket) {
  // The first empty slot is taken, so places freed by Remove are used again. A full set gives
  // false and keeps nothing.
  for (qxSocket*& member : m_members) {
    if (member == nullptr) {
      member = socket;
      return true;
    }
  }
  return false;
}

bool SocketSet::Remove(qxSocket* socket) {
  for (qxSocket*& member : m_members) {
    if (member == socket) {
      member = nullptr;
      return true;
    }
  }
  return false;
}

// Compares addresses without looking into the socket, so it can be asked about a pointer kept from
// earlier. Null matches an empty slot.
bool SocketSet::Has(const qxSocket* socket) const {
  for (const qxSocket* member : m_members)
    if (member == socket) return true;
  return false;
}

// ---- qxServer -------------------------------------------------------------------------------

qxServer::qxServer(bool raw) : m_raw(raw) {
  Network_InitWinsock();
  m_receive.resize(64 * 1024);
}

qxServer::~qxServer() { Shutdown(); }

int qxServer::Start(int32_t kind, int port, int maxClients, bool debugger, const NetAddress* bindAddress) {
  m_maxClients = maxClients;
  m_kind = kind;
  if (kind != SOCKET_TCP && kind != SOCKET_UDP) return -1;
  m_listener = std::make_unique<qxSocket>(kind);
  m_listener->m_debugger = debugger;
  m_listener->Open();
  // The handle decides, not Open's result: Open also fails when an option can't be set, and the
  // server goes on with such a socket.
  if (m_listener->m_handle == kNetNone) {
    g_RunnerLog->Output("Error: Can't open main server socket\n");
    m_listener.reset();
    return -1;
  }
  NetAddress address = bindAddress != nullptr ? *bindAddress : g_Network.seams.bindAddress;
  address.port = static_cast<uint16_t>(port);
  if (const int result = m_listener->Bind(address); result != 0) {
    g_RunnerLog->Output("cannot bind port ");
    m_listener.reset();
    return result;
  }
  if (kind == SOCKET_TCP) {
    // The backlog of 5: connections beyond it wait for the peer's retry.
    if (const int result = m_listener->Listen(5); result != 0) {
      g_RunnerLog->Output("cannot listen on selected port");
      m_listener.reset();
      return result;
    }
  } else {
    // A UDP listener stands in for the client in OnPacket, so it needs the reply buffer that
    // Accept gives to TCP debugger clients.
    m_listener->m_debuggerBuffer = new IBuffer(kDebuggerBufferSize, BUFFER_GROW, 1);
  }
  // Port 0 lets the system choose a port, so the real one is read back from the handle.
  m_listener->m_port = port != 0 ? port : Net_LocalPort(m_listener->m_handle);
  // The listener is polled along with the clients but isn't counted in m_clientCount.
  m_members.Add(m_listener.get());
  return 0;
}

// After Start the listener gets the id too, which RaiseData reports for datagrams; before Start
// just m_id is set.
void qxServer::SetId(int32_t id) {
  m_id = id;
  if (m_listener) m_listener->m_id = id;
}

void qxServer::Poll() {
  if (!m_listener || m_retired) return;
  if (m_kind == SOCKET_UDP)
    PollUDP();
  else
    PollTCP();
}

// Works on a snapshot: with slots 0 and 2 in use, count is 2 and index 1 means slot 2 in all three
// arrays. Clients may come and go in the second loop without upsetting it; one accepted now is
// first polled next time.
void qxServer::PollTCP() {
  NetHandle handles[SocketSet::kCapacity];
  qxSocket* sockets[SocketSet::kCapacity];
  bool ready[SocketSet::kCapacity];
  int count = 0;
  for (int slot = 0; slot < SocketSet::kCapacity; ++slot) {
    qxSocket* const member = m_members.At(slot);
    if (member == nullptr || member->m_handle == kNetNone) continue;
    handles[count] = member->m_handle;
    sockets[count++] = member;
  }
  const int found = Net_PollRead(handles, count, ready, 0);
  if (found < 0) Network_LogSocketError();
  if (found <= 0) return;
  for (int i = 0; i < count && !m_retired; ++i) {
    if (!ready[i]) continue;
    qxSocket* const member = sockets[i];
    // An earlier event of this poll may have taken the member out.
    if (!m_members.Has(member) || member->Gone()) continue;
    if (member == m_listener.get()) {
      Accept();
      continue;
    }
    const bool read = member->ReadTCP(this);
    // Readable with nothing read means that the peer has closed or its stream was refused. A
    // client already dropped inside its own read is skipped, so it isn't removed twice.
    if (!read && !member->Gone() && !m_retired && m_members.Has(member)) Disconnect(member);
  }
}

void qxServer::Accept() {
  NetAddress peer;
  const NetHandle handle = m_listener->Accept(&peer);
  if (handle == kNetNone) return;
  Net_SetNonBlocking(handle, true);
  auto client = std::make_unique<qxSocket>(m_kind, handle, kClientReceiveBuffer);
  Net_AddressText(peer, client->m_ip);
  const bool debugger = m_listener->m_debugger;
  int32_t slot = -1;
  // Debugger clients take no entry, so their slot, and later their m_id, stays -1.
  if (m_clientCount < m_maxClients && !debugger) slot = Network_AllocEntry();
  if (m_clientCount >= m_maxClients || (!debugger && slot < 0)) {
    g_RunnerLog->Output("Client Refused: %s\n", client->m_ip);
    if (client->Send(kRefusal, kRefusalSize) < kRefusalSize) g_RunnerLog->Output("send error");
    return;  // the client's socket closes with the object
  }
  // Moving the unique_ptr changes the owner and not the object, so this pointer stays good below.
  qxSocket* const accepted = client.get();
  accepted->m_debugger = debugger;
  if (debugger) {
    m_debugClients.push_back(std::move(client));
  } else {
    NetworkEntry& entry = g_Network.entries[slot];
    entry.ownedByServer = true;
    entry.socket = std::move(client);
  }
  // Counted and added before the greeting, so RemoveClient can undo both if the greeting fails.
  ++m_clientCount;
  m_members.Add(accepted);
  g_RunnerLog->Output("Client(%d) Connected: %s\n", slot, accepted->m_ip);
  accepted->m_port = m_listener->m_port;
  accepted->m_id = slot;
  if (!m_raw) {
    accepted->m_state = CLIENT_GREETED;
    if (accepted->Send(kGreeting, kGreetingSize) < kGreetingSize) {
      // A client that could not be greeted is never read again: it goes now.
      g_RunnerLog->Output("send error");
      RemoveClient(accepted);
      if (debugger)
        DropDebugClient(accepted);
      else
        Network_FreeEntryOf(accepted);
      return;
    }
  }
  if (debugger) accepted->m_debuggerBuffer = new IBuffer(kDebuggerBufferSize, BUFFER_GROW, 1);
  if (m_raw) {
    accepted->m_state = CLIENT_CONNECTED;
    Network_RaiseConnectEvent(m_id, accepted->m_id, accepted->m_port, accepted->m_ip, true);
  }
}

// Port, address and state are copied first because the state is overwritten and the client isn't
// touched again once its entry is freed. A client that never finished the handshake leaves without
// a disconnect event.
void qxServer::Disconnect(qxSocket* client) {
  g_RunnerLog->Output("Client(%d) Disconnected: %s\n", client->m_id, client->m_ip);
  const int32_t port = client->m_port;
  char ip[16];
  std::memcpy(ip, client->m_ip, sizeof ip);
  const int32_t state = client->m_state;
  if (client->m_debugger) {
    Debug_SetConnected(false);
    Debug_SetPaused(false);
    Debug_ClearBreakpoints();
  }
  RemoveClient(client);
  client->Close();
  client->m_state = CLIENT_CLOSED;
  if (client->m_debugger) {
    DropDebugClient(client);
    return;
  }
  const int32_t slot = Network_FreeEntryOf(client);
  if (state == CLIENT_CONNECTED) Network_RaiseConnectEvent(m_id, slot, port, ip, false);
}

void qxServer::PollUDP() {
  const NetHandle handle = m_listener->m_handle;
  bool ready = false;
  if (Net_PollRead(&handle, 1, &ready, 0) <= 0 || !ready) return;
  qxSocket* const listener = m_listener.get();
  // The budget counts bytes and is tested before each read, so the last datagram may overrun it:
  // 1000 with datagrams of 900 goes to 100, then -800, after two reads.
  int budget = g_Network.readBudget;
  while (!m_retired && listener->m_handle != kNetNone && budget > 0) {
    if (static_cast<int>(m_receive.size()) < kLargestDatagram) {
      const int waiting = listener->BytesAvailable();
      if (waiting <= 0) break;
      if (waiting > static_cast<int>(m_receive.size())) m_receive.resize(m_receive.size() + kUdpGrowth);
    }
    NetAddress sender;
    const int got =
        Net_ReceiveFromNow(listener->m_handle, m_receive.data(), static_cast<int>(m_receive.size()), &sender);
    if (got <= 0) break;
    budget -= got;
    // The listener takes on the sender's address and port for each datagram, so the event raised
    // from OnPacket names the right peer.
    Net_AddressText(sender, listener->m_ip);
    listener->m_port = sender.port;
    OnPacket(listener, m_receive.data(), got);
  }
}

// A greeted TCP client must open with the three answer words; bytes after the first 12 are
// ignored. UDP has no handshake and passes straight to the second part.
void qxServer::OnPacket(qxSocket* client, const uint8_t* bytes, int size) {
  if (m_kind == SOCKET_TCP && client->m_state == CLIENT_GREETED) {
    if (size >= 12 && ReadWord(bytes) == kAnswer[0] && ReadWord(bytes + 4) == kAnswer[1] &&
        ReadWord(bytes + 8) == kAnswer[2]) {
      uint8_t confirmation[12];
      for (int i = 0; i < 3; ++i) WriteWord(confirmation + 4 * i, kConfirmation[i]);
      client->Send(confirmation, 12);
      client->m_state = CLIENT_CONNECTED;
      if (client->m_debugger) {
        Debug_DestroyPingSocket();
        Debug_SetConnected(true);
      } else {
        Network_RaiseConnectEvent(m_id, client->m_id, client->m_port, client->m_ip, true);
      }
    } else {
      // Dropped from inside its own read: the object is freed once the poll is over.
      g_RunnerLog->Output("ERROR: login failed\n");
      RemoveClient(client);
      client->Close();
      if (client->m_debugger)
        DropDebugClient(client);
      else
        Network_FreeEntryOf(client);
    }
    return;
  }
  if (m_kind == SOCKET_UDP || client->m_state == CLIENT_CONNECTED) {
    if (client->m_debugger && size >= 12 && ReadWord(bytes) == kDebugMagic && ReadWord(bytes + 4) == kDebugHeaderSize) {
      IBuffer* const reply = client->m_debuggerBuffer;
      if (reply != nullptr) reply->Seek(0, 0);
      ProcessDebugPacket(client, reply, bytes, size);
      return;
    }
    client->RaiseData(size, bytes);
  }
}

void qxServer::DropDebugClient(qxSocket* client) {
  for (auto it = m_debugClients.begin(); it != m_debugClients.end(); ++it) {
    if (it->get() != client) continue;
    // The pointer is moved out before the erase, which would otherwise destroy a socket that may
    // still be inside its own read.
    std::unique_ptr<qxSocket> gone = std::move(*it);
    m_debugClients.erase(it);
    Network_RetireSocket(std::move(gone));
    return;
  }
}

// The count falls only when the client was found, so a second call for the same client changes
// nothing.
bool qxServer::RemoveClient(qxSocket* client) {
  if (client == m_listener.get() || !m_members.Remove(client)) return false;
  --m_clientCount;
  return true;
}

// Closes the listener and frees the receive buffer; connected clients are left to their owners.
void qxServer::Shutdown() {
  if (m_listener) {
    m_members.Remove(m_listener.get());
    m_listener->Shutdown();
  }
  m_receive = {};
}
