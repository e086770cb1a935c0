#pragma once
// UTF-8 character routines of script text: walking, measuring, encoding, searching and comparing
// text whose characters are one to three bytes with 16-bit code points. The string built-ins,
// font drawing, the file layer and the save-area whitelist all walk text through here.
//
// Character form, decided by the lead byte alone: below 0x80 one byte; 110xxxxx two bytes; any
// other byte with the top bit set (1110xxxx, but also 11110xxx and stray continuation bytes)
// three bytes. Continuation bytes are not checked, so four-byte characters read as a three-byte
// character followed by further characters. Text ends at its first zero byte, and no routine
// steps over that byte: a character cut short by the end of the text is read from the bytes
// that are there and ends at the terminator. All routines are pure and thread-safe.
#include <cstdint>

// Code point of the character at text (0 at the terminator); text is not moved.
uint16_t UTF8_PeekChar(const char* text);
// Code point of the character at *text; *text moves past the character (never past the
// terminator: at the terminator the result is 0 and *text stays).
uint16_t UTF8_NextChar(const char** text);
uint16_t UTF8_NextChar(char** text);
// Writes the low 16 bits of codePoint as 1 to 3 bytes at *out (no terminator) and moves *out
// past them. The caller provides UTF8_CharSize(codePoint) bytes.
void UTF8_PutChar(char** out, uint32_t codePoint);
// Bytes that UTF8_PutChar writes for the code point: 1, 2 or 3.
int UTF8_CharSize(uint32_t codePoint);
// Number of characters; 0 for null.
int UTF8_Length(const char* text);
// Pointer to character `index` (0-based) of text, or to the terminator when the text is shorter
// (a negative index gives text).
const char* UTF8_CharAt(const char* text, int index);
// Difference of the first pair of code points that differ once each is lower-cased by the
// calling thread's wide-character mapping (towlower); 0 when the texts are equal. Null reads as "".
int UTF8_CompareNoCase(const char* a, const char* b);
// 0 when the first n characters are equal (texts that both end sooner are equal); else the
// difference of the first differing code points, the terminator counting as code point 0.
int UTF8_CompareN(const char* a, const char* b, int n);
// The first occurrence of sub in text, tried at each character start; text itself for an empty
// sub; null when absent or when either is null.
const char* UTF8_Find(const char* text, const char* sub);
// 0-based character index of the first occurrence of sub in text; -1 when absent, when either
// is empty, or when either is null.
int UTF8_IndexOf(const char* sub, const char* text);
// Removes up to count characters starting at 1-based position, in place: nothing when the
// position is outside the text or count < 1; the removal stops at the end of the text.
void UTF8_DeleteChars(char* text, int position, int count);
