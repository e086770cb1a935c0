#pragma once
// An owned copy of a text made by the memory manager: setting it releases the old copy and stores
// a copy of the new text (none for null); destroying it releases the copy. Resource names and
// extension texts keep their texts in these.

class COwnedText {
 public:
  COwnedText() = default;
  explicit COwnedText(const char* text) { Set(text); }
  ~COwnedText();
  COwnedText(const COwnedText&) = delete;
  COwnedText& operator=(const COwnedText&) = delete;
  COwnedText(COwnedText&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
  COwnedText& operator=(COwnedText&& other) noexcept;

  void Set(const char* text);
  // Takes a memory-manager block as it is.
  void Adopt(char* text);
  const char* Get() const { return m_text; }

 private:
  char* m_text = nullptr;
};
