#pragma once
// The dialog back end for runs without a display ("-headless", no X server): every dialog is
// answered at once as cancelled (a message as OK, which is its only answer), and the first one
// says so on the runner log.
#include <memory>

#include "host/dialog/Dialog.h"

std::unique_ptr<IDialogBackend> NullDialog_MakeBackend();
