/*
 * Turns text into 16-bit code points and back, and builds measuring, searching, comparing and
 * deleting on that walk. Decode yields both the code point and the bytes it took, and the routines
 * that step through text use it, so they agree on where a character starts. A step of 0 means the
 * terminator, which is what ends the counting loops.
 */
#include "Files/Support/Utf8.h"

#include <cstring>
#include <cwctype>

namespace {

// Bytes the lead byte announces (1, 2 or 3); the walk itself stops early at a terminator.
inline int LeadSize(unsigned char lead) {
  if (lead < 0x80) return 1;
  // With the top bit set, bit 0x20 separates the two longer forms: 0xC3 has it clear and gives 2,
  // 0xE2 has it set and gives 3.
  if ((lead & 0x20) == 0) return 2;
  return 3;
}

// Decodes one character and returns the bytes it took, never stepping onto or past a
// terminator that cuts the character short (the missing bytes read as zero).
inline int Decode(const unsigned char* p, uint16_t* codePoint) {
  const unsigned char lead = p[0];
  const int size = LeadSize(lead);
  if (size == 1) {
    *codePoint = lead;
    return lead == 0 ? 0 : 1;
  }
  const unsigned second = p[1];
  // Only the lead is taken, so the next step lands on the terminator. A lone 0xC3 reads as 3 << 6
  // = 0xC0.
  if (second == 0) {
    *codePoint = size == 2 ? static_cast<uint16_t>((lead & 0x1F) << 6) : static_cast<uint16_t>(lead << 12);
    return 1;
  }
  if (size == 2) {
    *codePoint = static_cast<uint16_t>(((lead & 0x1F) << 6) | (second & 0x3F));
    return 2;
  }
  // The 16-bit cast drops the lead's marker bits: 0xE2 << 12 is 0xE2000, of which 0x2000 stays. E2
  // 82 AC thus gives 0x2000 | 0x80 | 0x2C = 0x20AC.
  const unsigned third = p[2];
  *codePoint = static_cast<uint16_t>((lead << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
  return third == 0 ? 2 : 3;
}

// Bytes of the character at p (0 at the terminator).
inline int StepSize(const unsigned char* p) {
  uint16_t unused;
  return Decode(p, &unused);
}

}  // namespace

uint16_t UTF8_PeekChar(const char* text) {
  uint16_t codePoint = 0;
  Decode(reinterpret_cast<const unsigned char*>(text), &codePoint);
  return codePoint;
}

uint16_t UTF8_NextChar(const char** text) {
  uint16_t codePoint = 0;
  *text += Decode(reinterpret_cast<const unsigned char*>(*text), &codePoint);
  return codePoint;
}

uint16_t UTF8_NextChar(char** text) {
  uint16_t codePoint = 0;
  *text += Decode(reinterpret_cast<const unsigned char*>(*text), &codePoint);
  return codePoint;
}

int UTF8_CharSize(uint32_t codePoint) {
  // Cut to 16 bits exactly as in UTF8_PutChar, so that the size matches what is written: 0x1F600
  // counts as 0xF600, three bytes.
  codePoint &= 0xFFFF;
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  return 3;
}

void UTF8_PutChar(char** out, uint32_t codePoint) {
  codePoint &= 0xFFFF;
  unsigned char* p = reinterpret_cast<unsigned char*>(*out);
  if (codePoint < 0x80) {
    *p++ = static_cast<unsigned char>(codePoint);
  } else if (codePoint < 0x800) {
    *p++ = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
    *p++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  } else {
    *p++ = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
    *p++ = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
    *p++ = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
  }
  *out = reinterpret_cast<char*>(p);
}

int UTF8_Length(const char* text) {
  if (text == nullptr) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int count = 0;
  for (int step; (step = StepSize(p)) != 0; p += step) ++count;
  return count;
}

const char* UTF8_CharAt(const char* text, int index) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (int step; index > 0 && (step = StepSize(p)) != 0; --index) p += step;
  return reinterpret_cast<const char*>(p);
}

int UTF8_CompareNoCase(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (;;) {
    const int ca = static_cast<int>(towlower(UTF8_NextChar(&a)));
    const int cb = static_cast<int>(towlower(UTF8_NextChar(&b)));
    if (ca != cb) return ca - cb;
    // Both characters are equal here, so one zero means both texts have ended. UTF8_NextChar stays
    // on the terminator, so without this return equal texts would loop forever.
    if (ca == 0) return 0;
  }
}

int UTF8_CompareN(const char* a, const char* b, int n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (int i = 0; i < n; ++i) {
    const int ca = UTF8_NextChar(&a);
    const int cb = UTF8_NextChar(&b);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

const char* UTF8_Find(const char* text, const char* sub) {
  if (text == nullptr || sub == nullptr) return nullptr;
  const size_t subBytes = strlen(sub);
  if (subBytes == 0) return text;
  for (const char* p = text; *p != '\0';) {
    if (strncmp(p, sub, subBytes) == 0) return p;
    UTF8_NextChar(&p);
  }
  return nullptr;
}

int UTF8_IndexOf(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr || *sub == '\0' || *text == '\0') return -1;
  const size_t subBytes = strlen(sub);
  int index = 0;
  for (const char* p = text; *p != '\0'; ++index) {
    if (strncmp(p, sub, subBytes) == 0) return index;
    UTF8_NextChar(&p);
  }
  return -1;
}

void UTF8_DeleteChars(char* text, int position, int count) {
  if (text == nullptr || count < 1 || position < 1) return;
  char* from = const_cast<char*>(UTF8_CharAt(text, position - 1));
  if (*from == '\0') return;  // the position is at or past the end
  // UTF8_CharAt stops at the terminator, so a count that is too large removes the rest. For
  // "abcd", position 2 and count 2, from is at 'b' and to at 'd', which leaves "ad". The ranges
  // can overlap, hence memmove.
  const char* to = UTF8_CharAt(from, count);
  memmove(from, to, strlen(to) + 1);
}
