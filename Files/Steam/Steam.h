#pragma once
// Steam as the runner shell drives it: the shutdown and the registrar of the Steam built-ins,
// which also starts the service for the game's application id. Not built yet: until it is,
// these say so once on stderr and Steam never starts.

// Shuts Steam down ("Steam_Shutdown\n" when it was started).
void Steam_Shutdown();
// Adds the Steam built-ins to the built-in function table in their fixed order; until the
// service is built, each row gives its answer for a Steam that was never initialised.
void InitSteamFunctions();
