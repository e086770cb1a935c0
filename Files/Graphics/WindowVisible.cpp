/*
 * Keeps one flag, initially true, for callers to read and set.
 */
#include "Files/Graphics/WindowVisible.h"

namespace {
bool g_visible = true;
}  // namespace

bool Window_Visible() { return g_visible; }
void Window_SetVisible(bool visible) { g_visible = visible; }
