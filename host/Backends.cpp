/*
 * Reads the variable that names a back end and writes the log lines telling how the choice went,
 * both for the HostBackends_Choose template in the header.
 */
#include "host/Backends.h"

#include <cstdlib>

#include "Files/Code/Console.h"

const char* HostBackends_Requested(const char* variable) {
  // A null variable name skips getenv, and an empty value counts as unset, so the choice falls
  // back to table order.
  const char* const value = variable ? std::getenv(variable) : nullptr;
  return value && *value ? value : nullptr;
}

void HostBackends_SayChosen(const char* subsystem, const char* name, const char* variable) {
  if (variable) {
    g_RunnerLog->Output("%s: [%s] chosen by %s\n", subsystem, name, variable);
  } else {
    g_RunnerLog->Output("%s: [%s] chosen\n", subsystem, name);
  }
}

void HostBackends_SayCannotStart(const char* subsystem, const char* name) {
  g_RunnerLog->Output("%s: [%s] cannot start; trying the next\n", subsystem, name);
}

void HostBackends_SayUnknown(const char* subsystem, const char* name, const char* variable) {
  g_RunnerLog->Output("%s: [%s] named by %s is no back end; trying them in order\n", subsystem, name, variable);
}

void HostBackends_SayNoneStarts(const char* subsystem) { g_RunnerLog->Output("%s: no back end starts\n", subsystem); }
