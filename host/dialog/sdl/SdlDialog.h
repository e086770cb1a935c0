#pragma once
// The dialog back end over SDL: questions and messages are SDL message boxes; text entry and
// logins are not built on it yet and are answered as cancelled, saying so once. A modeless
// dialog is shown when it is polled, so the step that opens it still runs.
#include <memory>

#include "host/dialog/Dialog.h"

std::unique_ptr<IDialogBackend> SdlDialog_MakeBackend();
