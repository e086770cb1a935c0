#pragma once
// File dialogs through the desktop's own chooser program: zenity, else kdialog, started with an
// argument vector (no shell reads the names or patterns) and waited for; the chosen path is what
// it prints. For the SDL dialog back end only.
#include <string>
#include <vector>

#include "host/dialog/Dialog.h"

// The argument vector for one chooser program ("zenity" or "kdialog").
std::vector<std::string> FileChooser_Arguments(const std::string& program, const FileDialogRequest& request);
// Runs the first chooser found on PATH; true with the path when one was chosen.
bool FileChooser_Run(const FileDialogRequest& request, std::string* path);
