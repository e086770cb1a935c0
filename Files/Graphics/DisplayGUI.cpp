/*
 * Keeps the GUI settings record and resets it by assigning a freshly defaulted one.
 */
#include "Files/Graphics/DisplayGUI.h"

DisplayGUIState g_DisplayGUI;

void Display_ResetGUIState() { g_DisplayGUI = DisplayGUIState{}; }
