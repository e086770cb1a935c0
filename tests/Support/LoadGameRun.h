#pragma once
// One pass of the loader over untrusted bytes, shared by the fuzz target and the replay of its
// saved inputs: the container check, the header pre-pass, the full walk and the debug side file
// reader, each on a writable copy, then everything freed again.
#include <cstddef>
#include <cstdint>
#include <string>

// Returns true when the load succeeded (most inputs fail; what matters is that nothing crashes).
bool LoadGameRun_Once(const uint8_t* bytes, size_t size);
// The first error the last LoadGameRun_Once kept (LoadGame_LastError), empty when it kept none.
std::string LoadGameRun_LastError();
