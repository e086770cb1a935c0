#pragma once
// Sockets as the runner shell drives them: closing every socket slot at shutdown and the
// registrar of the networking built-ins. Not built yet: until they are, these say so once on
// stderr and do nothing.

// Closes all 1,024 socket slots.
void Network_CloseAllSockets();
// Adds the network built-ins to the built-in function table in their fixed order; until
// networking is built, each row answers as with no socket.
void InitNetworkFunctions();
