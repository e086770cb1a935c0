#pragma once
// The platform layer's message boxes, installed under the base's MessageBox_Show.

// Makes MessageBox_Show use the window back end; the start-up calls it once.
void HostWindow_InstallMessageBoxes();
