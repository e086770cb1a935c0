#pragma once
// The dialog back end over SDL: modal questions and messages are SDL message boxes; text entry,
// logins and every asynchronous dialog are the project's own dialog window (SdlEntryDialog.h).
#include <memory>

#include "host/dialog/Dialog.h"

std::unique_ptr<IDialogBackend> SdlDialog_MakeBackend();
