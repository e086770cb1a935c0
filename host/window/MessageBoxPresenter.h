#pragma once
// The platform layer's message boxes, installed under the base's MessageBox_Show: message dialogs
// of the dialog back end (host/dialog/Dialog.h).

// Makes MessageBox_Show use them; the start-up calls it once.
void HostWindow_InstallMessageBoxes();
