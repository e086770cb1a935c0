// The network built-ins, in their fixed order; each reads its arguments behind a padded call, so a
// short list reads as undefined arguments.
#include <algorithm>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/FunctionPadding.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Socket.h"
#include "Files/Runner/Error.h"

namespace {

// Each built-in that gives a number goes through here. The old value is released before the kind
// is overwritten, because once the kind reads as a real nothing would show that a string or other
// held value still needed freeing. A built-in may call it twice: first with a failure value, then
// with the outcome.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = value;
}

// Booleans count as numbers; undefined and strings do not. Only network_connect uses this test,
// and the other built-ins convert whatever they are given.
bool IsNumber(const ScriptValue& value) {
  const uint32_t kind = value.Kind();
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The bytes a send takes from the buffer: from its start, size cut to the buffer's size; null
// for a missing buffer or a negative size.
const uint8_t* SendBytes(int32_t bufferIndex, int32_t* size) {
  // Size is both input and output: a request for 100 bytes from a 40-byte buffer leaves 40 in it,
  // and callers must send that value, not the argument they read. The sign is tested before the
  // cut, since the minimum would let a negative size through.
  IBuffer* const buffer = Buffer_Get(bufferIndex);
  if (buffer == nullptr || *size < 0) return nullptr;
  *size = std::min(*size, buffer->GetSize());
  return buffer->GetData();
}

// Takes a slot in the network table and puts a new socket object in it, giving the slot as the
// script's id, or -1 when the table is full. UDP gets its system socket at once; for other kinds
// the handle is left for a later step.
int32_t CreateSocket(int32_t kind) {
  Network_InitWinsock();
  if (kind == SOCKET_BLUETOOTH) Error_Report("Error: Bluetooth not yet implemented", false);
  const int32_t slot = Network_AllocEntry();
  if (slot < 0) {
    Error_Report("Cannot allocate any more sockets", false);
    return -1;
  }
  auto socket = std::make_unique<qxSocket>(kind);
  // The socket carries its own slot number because the reliable layer copies m_id into its pending
  // and peer records.
  socket->m_id = slot;
  socket->GrowReceive(net_wire::kScriptReceiveBuffer);
  if (kind == SOCKET_UDP) socket->CreateSystemSocket();
  g_Network.entries[slot].socket = std::move(socket);
  return slot;
}

// The socket of a connect built-in's id, or null after "Illegal socket index".
qxSocket* ConnectTarget(int32_t id) {
  // An entry that holds a server but no socket is refused as well. The pointer is borrowed: the
  // entry keeps ownership.
  NetworkEntry* const entry = Network_Entry(id);
  if (entry == nullptr || !entry->socket) {
    Error_Report("Illegal socket index", false);
    return nullptr;
  }
  return entry->socket.get();
}

void F_NETWORK_Create_Socket(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, CreateSocket(Arg_GetInt32(args, 0)));
}

void F_NETWORK_Create_Socket_Ext(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int32_t kind = Arg_GetInt32(args, 0);
  const int32_t port = Arg_GetInt32(args, 1);
  const int32_t slot = CreateSocket(kind);
  // Must come before the table is indexed, as -1 is no valid slot.
  if (slot < 0) return SetReal(result, -1);
  qxSocket* const socket = g_Network.entries[slot].socket.get();
  // CreateSocket has already opened the handle for UDP, so this serves the kinds it left without
  // one, and an open handle is not replaced.
  if (socket->m_handle == kNetNone) socket->CreateSystemSocket();
  NetAddress address = g_Network.seams.bindAddress;
  address.port = static_cast<uint16_t>(port);
  // A handle that is still kNetNone means the system socket could not be opened, and a nonzero
  // Bind is a failure too. Both give the entry back, so a failed call does not use up a slot.
  if (socket->m_handle == kNetNone || socket->Bind(address) != 0) {
    Network_DestroyEntry(slot);
    return SetReal(result, -1);
  }
  SetReal(result, slot);
}

void F_NETWORK_Create_Server(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Network_CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), false));
}

void F_NETWORK_Create_Server_Raw(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, Network_CreateServer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), true));
}

// A connect whose check fails gives -1: 0 would read as "connected".
void F_NETWORK_Connect(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Set before the checks so that each early return below leaves -1 in place.
  SetReal(result, -1);
  Network_InitWinsock();
  if (argc != 3) return Error_Report("Illegal argument count", false);
  if (!IsNumber(args[0]) || args[1].Kind() != VALUE_STRING || !IsNumber(args[2]))
    return Error_Report("Illegal argument type", false);
  qxSocket* const socket = ConnectTarget(Arg_GetInt32(args, 0));
  if (socket == nullptr) return;
  // Lives until the function returns, so it spans the whole handshake and the storing of its
  // result.
  const NetworkBusy busy;
  SetReal(result, socket->ConnectWithHandshake(Arg_GetString(args, 1), Arg_GetInt32(args, 2)));
}

void F_NETWORK_Connect_Raw(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, -1);
  Network_InitWinsock();
  qxSocket* const socket = ConnectTarget(Arg_GetInt32(args, 0));
  const char* const host = Arg_GetString(args, 1);
  // This variant does not check argument types, so a missing host shows up here as a null string.
  // A bad socket id has already been reported by ConnectTarget.
  if (socket == nullptr || host == nullptr) return;
  const NetworkBusy busy;
  SetReal(result, socket->Connect(host, Arg_GetInt32(args, 2)));
}

// Shared body of the packet and raw sends, which differ only in whether SendPacket or Send takes
// the bytes. A missing socket, a missing buffer or a negative size gives -1 with no message.
void Send(ScriptValue& result, ScriptValue* args, bool framed) {
  SetReal(result, -1);
  qxSocket* const socket = Network_SenderOf(Arg_GetInt32(args, 0));
  int32_t size = Arg_GetInt32(args, 2);
  const uint8_t* const bytes = SendBytes(Arg_GetInt32(args, 1), &size);
  if (socket == nullptr || bytes == nullptr) return;
  SetReal(result, framed ? socket->SendPacket(bytes, size) : socket->Send(bytes, size));
}

void F_NETWORK_Send_Packet(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  Send(result, args, true);
}

void F_NETWORK_Send_Raw(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  Send(result, args, false);
}

void F_NETWORK_Send_Broadcast(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, -1);
  Network_InitWinsock();
  int32_t size = Arg_GetInt32(args, 3);
  // SendBytes would also refuse a missing buffer, but silently; testing here first gives the
  // script a message. A negative size passes this test and ends as a silent -1 below.
  if (Buffer_Get(Arg_GetInt32(args, 2)) == nullptr) return Error_Report("Illegal Buffer ID", false);
  const uint8_t* const bytes = SendBytes(Arg_GetInt32(args, 2), &size);
  qxSocket* const socket = Network_SenderOf(Arg_GetInt32(args, 0));
  if (socket == nullptr || bytes == nullptr) return;
  const int sent = socket->SendBroadcast(Arg_GetInt32(args, 1), bytes, size);
  // Success gives the cut size, not the call's own count: asking for 100 bytes of a 64-byte buffer
  // gives 64. Negative codes pass through unchanged.
  SetReal(result, sent < 0 ? sent : size);
}

void SendUDP(ScriptValue& result, ScriptValue* args, bool framed) {
  SetReal(result, -1);
  const int32_t id = Arg_GetInt32(args, 0);
  const char* const host = Arg_GetString(args, 1);
  const int32_t port = Arg_GetInt32(args, 2);
  int32_t size = Arg_GetInt32(args, 4);
  const uint8_t* const bytes = SendBytes(Arg_GetInt32(args, 3), &size);
  qxSocket* const socket = Network_SenderOf(id);
  if (socket == nullptr || bytes == nullptr || host == nullptr) return;
  // Only framed sends use the reliable layer; a raw send bypasses it even on a reliable socket.
  // Rely_Send gives the payload size without its 12-byte header, so 20 bytes travel as 32 and give
  // 20. A negative result does not withdraw a packet already queued: Rely_Tick goes on resending
  // it.
  if (framed && socket->m_reliable) return SetReal(result, Rely_Send(socket, host, port, bytes, size));
  SetReal(result, socket->SendTo(host, port, bytes, size, framed));
}

void F_NETWORK_Send_UDP(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SendUDP(result, args, true);
}

void F_NETWORK_Send_UDP_Raw(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SendUDP(result, args, false);
}

void F_NETWORK_Resolve(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  Network_InitWinsock();
  // Sixteen bytes hold the longest dotted IPv4 address, 15 characters, and its terminator.
  char text[16] = {};
  const char* const host = Arg_GetString(args, 0);
  ScriptValue_FreeToUndefined(&result);
  ScriptValue_SetString(&result, host != nullptr && Socket_ResolveText(host, text) ? text : "");
}

void F_NETWORK_Destroy(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ScriptValue_FreeToUndefined(&result);
  Network_DestroyEntry(Arg_GetInt32(args, 0));
}

void F_NETWORK_Set_Timeout(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  // Here a missing socket gives 0, not the -1 that the send built-ins use.
  SetReal(result, 0);
  qxSocket* const socket = Network_SenderOf(Arg_GetInt32(args, 0));
  if (socket == nullptr) return;
  SetReal(result, socket->SetTimeouts(Arg_GetUInt32(args, 1), Arg_GetUInt32(args, 2)));
}

void F_NETWORK_Set_Config(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, 0);
  // Options 0 and 1 change settings shared by the whole network state, while 2 and 3 read the
  // second argument as a socket id and act on that socket alone.
  switch (Arg_GetInt32(args, 0)) {
    case 0:
      g_Network.connectTimeoutMs = Arg_GetInt32(args, 1);
      return;
    case 1:
      g_Network.nonBlocking = Arg_GetBool(args, 1);
      return;
    case 2:
    case 3: {
      NetworkEntry* const entry = Network_Entry(Arg_GetInt32(args, 1));
      if (entry == nullptr || !entry->socket) return SetReal(result, -1);
      // Option 2 turns reliable sending on and 3 turns it off. Turning it off affects later sends
      // only; packets already pending are still resent by Rely_Tick.
      entry->socket->m_reliable = Arg_GetInt32(args, 0) == 2;
      return;
    }
    default:
      Error_Report("network_set_config : unknown parameter", false);
      SetReal(result, -1);
  }
}

// The padding count must cover the highest argument index a function reads: SendUDP reads args[4],
// so its rows pad to 5. Both counts in a row are kept equal.
constexpr BuiltinRow kRows[] = {
    {"network_create_socket", Function_Padded<F_NETWORK_Create_Socket, 1>, 1},
    {"network_create_socket_ext", Function_Padded<F_NETWORK_Create_Socket_Ext, 2>, 2},
    {"network_create_server", Function_Padded<F_NETWORK_Create_Server, 3>, 3},
    {"network_create_server_raw", Function_Padded<F_NETWORK_Create_Server_Raw, 3>, 3},
    {"network_connect", Function_Padded<F_NETWORK_Connect, 3>, 3},
    {"network_connect_raw", Function_Padded<F_NETWORK_Connect_Raw, 3>, 3},
    {"network_send_packet", Function_Padded<F_NETWORK_Send_Packet, 3>, 3},
    {"network_send_raw", Function_Padded<F_NETWORK_Send_Raw, 3>, 3},
    {"network_send_broadcast", Function_Padded<F_NETWORK_Send_Broadcast, 4>, 4},
    {"network_send_udp", Function_Padded<F_NETWORK_Send_UDP, 5>, 5},
    {"network_send_udp_raw", Function_Padded<F_NETWORK_Send_UDP_Raw, 5>, 5},
    {"network_resolve", Function_Padded<F_NETWORK_Resolve, 1>, 1},
    {"network_destroy", Function_Padded<F_NETWORK_Destroy, 1>, 1},
    {"network_set_timeout", Function_Padded<F_NETWORK_Set_Timeout, 3>, 3},
    {"network_set_config", Function_Padded<F_NETWORK_Set_Config, 2>, 2},
};
// Catches a row added or dropped, but not two rows swapped.
static_assert(std::size(kRows) == 15, "the registrar's table has 15 rows");

}  // namespace

// Both client limits are checked before a slot is taken, so those refusals have nothing to undo. A
// count equal to kNetworkMaxClients is accepted.
int32_t Network_CreateServer(int32_t kind, int32_t port, int32_t maxClients, bool raw) {
  if (maxClients > kNetworkMaxClients) {
    Error_Report("Maximum number of clients for server must be less than 1014 on this platform", false);
    return -1;
  }
  if (maxClients < 1) {
    Error_Report("Maximum number of clients for server cannot be less than 1", false);
    return -1;
  }
  if (kind == SOCKET_BLUETOOTH) Error_Report("Error: Bluetooth not yet implemented", false);
  const int32_t slot = Network_AllocEntry();
  if (slot < 0) {
    Error_Report("Cannot allocate anymore sockets", false);
    return -1;
  }
  auto server = std::make_unique<qxServer>(raw);
  if (server->Start(kind, port, maxClients, false) < 0) {
    // The server has not been stored in the entry yet, so clearing the flag is enough to free the
    // slot; the unique_ptr destroys the server on return.
    g_Network.entries[slot].inUse = false;
    return -1;
  }
  server->SetId(slot);
  g_Network.entries[slot].server = std::move(server);
  return slot;
}

void InitNetworkFunctions() { Function_AddRows(kRows); }
