/*
 * Hands out the process's one command layer: an installed layer wins, otherwise the real one is
 * made on first use and kept.
 */
#include "host/audio/Mci.h"

#include "host/audio/mci/Mpg123Mci.h"

namespace {

struct MciState {
  std::unique_ptr<IMciLayer> installed;
  std::unique_ptr<IMciLayer> real;
};
MciState g_mci;

}  // namespace

IMciLayer& Mci_Layer() {
  if (g_mci.installed) return *g_mci.installed;
  if (!g_mci.real) g_mci.real = Mpg123Mci_Make();
  return *g_mci.real;
}

void Mci_Install(std::unique_ptr<IMciLayer> layer) { g_mci.installed = std::move(layer); }
