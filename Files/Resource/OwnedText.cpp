/*
 * Replaces and frees the single memory-manager block each object owns.
 */
#include "Files/Resource/OwnedText.h"

#include "Files/Code/ScriptValue.h"
#include "Platform/MemoryManager.h"

COwnedText::~COwnedText() { MEM_FREE(m_text); }

COwnedText& COwnedText::operator=(COwnedText&& other) noexcept {
  if (this != &other) {
    MEM_FREE(m_text);
    m_text = other.m_text;
    other.m_text = nullptr;
  }
  return *this;
}

void COwnedText::Set(const char* text) {
  // Copying before freeing lets text point into the block already held here.
  char* const copy = VM_StrDup(text);
  MEM_FREE(m_text);
  m_text = copy;
}

void COwnedText::Adopt(char* text) {
  MEM_FREE(m_text);
  m_text = text;
}
