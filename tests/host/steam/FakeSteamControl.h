#pragma once
// The control of the Steam test double (a shared library the tests load in place of the client
// library): what its start answers and every call made into it.
#include <string>
#include <vector>

struct FakeSteamControl {
  bool initSafeResult = true;
  bool nullClient = false;
  int firstNullInterface = -1;     // position of the first interface to come back null; -1: none
  std::vector<std::string> calls;  // every call with its arguments, in order
};

// The double's one control entry, found with dlsym.
using FakeSteam_ControlEntry = FakeSteamControl* (*)();
