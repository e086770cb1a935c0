#pragma once
// The dialog back end over SDL: every dialog, modal or not, is the project's own dialog window
// (SdlEntryDialog.h), so that a modal one can end on a stop signal or a close request, which the
// system's message boxes would not let it do.
#include <cstdint>
#include <memory>

#include "host/dialog/Dialog.h"

// The video drivers the back end starts on.
enum class SdlDialogDrivers : uint8_t {
  Shown,  // only those that show their windows to someone: offscreen and dummy are refused
  Any,    // any: on offscreen only pushed SDL events answer (the tests of the dialog itself)
};

std::unique_ptr<IDialogBackend> SdlDialog_MakeBackend(SdlDialogDrivers drivers = SdlDialogDrivers::Shown);
