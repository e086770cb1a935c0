// The network built-ins, in their fixed order. Networking is not built yet: each row answers as
// with no socket.
#include "Files/Networking/Network.h"

#include "Files/Function/Function_Rows.h"

namespace {

constexpr NotBuiltArea kArea{"NETWORK", "the network library", "its built-ins answer as with no socket"};
constexpr BuiltinFunctionBody kMinusOne = F_NotBuilt<kArea, Absent::MinusOne>;
constexpr BuiltinFunctionBody kUndefined = F_NotBuilt<kArea, Absent::Undefined>;
constexpr BuiltinFunctionBody kEmptyText = F_NotBuilt<kArea, Absent::EmptyText>;

constexpr BuiltinRow kRows[] = {
    {"network_create_socket", kMinusOne, 1},   {"network_create_socket_ext", kMinusOne, 2},
    {"network_create_server", kMinusOne, 3},   {"network_create_server_raw", kMinusOne, 3},
    {"network_connect", kUndefined, 3},        {"network_connect_raw", kUndefined, 3},
    {"network_send_packet", kUndefined, 3},    {"network_send_raw", kUndefined, 3},
    {"network_send_broadcast", kUndefined, 4}, {"network_send_udp", kUndefined, 5},
    {"network_send_udp_raw", kUndefined, 5},   {"network_resolve", kEmptyText, 1},
    {"network_destroy", kUndefined, 1},        {"network_set_timeout", kUndefined, 3},
    {"network_set_config", kUndefined, 2},
};
static_assert(std::size(kRows) == 15, "the registrar's table has 15 rows");

}  // namespace

void InitNetworkFunctions() { Function_AddRows(kRows); }
