#pragma once
// Window messages as one line of text each, so a case table prints what it expected and got.
#include <cstdio>
#include <string>
#include <vector>

#include "host/window/Window.h"

inline std::string DescribeMessage(const WindowMessage& m) {
  char text[160];
  std::snprintf(text, sizeof text, "%s code=%d x=%d y=%d param=%d flags=%u scan=%u state=0x%x",
                m.kind < WindowMessageKind::Count ? g_WindowMessageKindNames[size_t(m.kind)] : "?", m.code, m.x, m.y,
                m.param, unsigned(m.flags), unsigned(m.scanCode), m.keyState);
  return text;
}

inline std::string DescribeMessages(const std::vector<WindowMessage>& messages) {
  std::string text;
  for (const WindowMessage& m : messages) text += DescribeMessage(m) + "\n";
  return text.empty() ? "(none)\n" : text;
}

// A message with the fields a case names.
inline WindowMessage Message(WindowMessageKind kind, int32_t code = 0, int32_t x = 0, int32_t y = 0, uint8_t flags = 0,
                             uint16_t scanCode = 0, uint32_t keyState = 0) {
  WindowMessage m;
  m.kind = kind;
  m.code = code;
  m.x = x;
  m.y = y;
  m.flags = flags;
  m.scanCode = scanCode;
  m.keyState = keyState;
  return m;
}
