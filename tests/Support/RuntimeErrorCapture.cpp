/*
 * Routes each run-time error text to the innermost live capture; instances chain through m_outer
 * and m_previous, so they must be destroyed in reverse order of construction.
 */
#include "Support/RuntimeErrorCapture.h"

#include "Files/Code/RuntimeError.h"

namespace {
RuntimeErrorCapture* g_active = nullptr;
}

RuntimeErrorCapture::RuntimeErrorCapture() : m_outer(g_active) {
  g_active = this;
  m_previous = VM_SetRuntimeErrorHandler(&RuntimeErrorCapture::Collect);
}

RuntimeErrorCapture::~RuntimeErrorCapture() {
  VM_SetRuntimeErrorHandler(m_previous);
  g_active = m_outer;
}

void RuntimeErrorCapture::Collect(const char* text) {
  if (g_active) g_active->m_texts.emplace_back(text ? text : "");
}
