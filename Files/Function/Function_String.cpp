/*
 * String built-ins over UTF-8 text, plus the conversion of any value to text. Most bodies fetch
 * arguments through Text and Int, which turn a missing one into "" or 0, then turn 1-based script
 * positions into byte pointers with ZeroBased and CharAt. New text is built in a local buffer and
 * stored with SetText; numbers go through SetReal. Arguments are never edited in place, because
 * the text pointers still belong to the script values. Function_String_Register adds the rows of
 * the table in order.
 */
#include "Files/Function/Function_String.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Runner/Error.h"
#include "Files/Support/Utf8.h"
#include "Platform/MemoryManager.h"

namespace {

// "string" renders into a block of this size first and grows it as the text needs.
constexpr int kFirstTextBytes = 256;
// "string_format" pads to at most this many characters and prints at most this many decimals:
// a script number must not make the engine allocate without bound.
constexpr int kMaxFormatWidth = 1024;
// A string's byte length is a 32-bit count, so no result may reach 2^31 bytes.
constexpr int64_t kMaxTextBytes = INT32_MAX - 1;

using Body = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// The text of argument i; "" for a missing argument and for no text.
const char* Text(int argc, ScriptValue* args, int i) {
  // The count is tested before the getter runs, so args is never read past argc.
  if (i >= argc) return "";
  const char* text = Arg_GetString(args, i);
  return text ? text : "";
}
// A missing number is 0, which as a position then means the first character and as a count means
// none.
int32_t Int(int argc, ScriptValue* args, int i) { return i < argc ? Arg_GetInt32(args, i) : 0; }

// Both forms pass a bare char pointer, so the text ends at its first zero byte, even when the
// std::string is longer.
void SetText(ScriptValue& result, const char* text) { ScriptValue_SetString(&result, text); }
void SetText(ScriptValue& result, const std::string& text) { ScriptValue_SetString(&result, text.c_str()); }
// Releases what the result held (built-in results arrive undefined) and stores a real.
void SetReal(ScriptValue& result, double value) {
  // Must come before the two stores: the old kind still tells what has to be released.
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// 0-based character position from a 1-based script index, never below 0 (no int overflow).
int64_t ZeroBased(int32_t index) { return std::max<int64_t>(int64_t(index) - 1, 0); }
// The position is 64-bit up to here, and the cap makes the narrowing to int lossless.
const char* CharAt(const char* text, int64_t position) {
  return UTF8_CharAt(text, static_cast<int>(std::min<int64_t>(position, INT32_MAX)));
}

// Three bytes hold the UTF-8 form of any code point up to 0xFFFF. UTF8_PutChar moves end past what
// it wrote, so just those bytes are appended.
void AppendChar(std::string* out, uint32_t codePoint) {
  char bytes[3];
  char* end = bytes;
  UTF8_PutChar(&end, codePoint);
  out->append(bytes, end);
}

// Switches the calling thread (only) to the user's default character classes for its lifetime.
class CUserCTypeLocale {
 public:
  // newlocale returns null on failure; the thread then keeps its current locale and the destructor
  // has nothing to undo.
  CUserCTypeLocale() : m_locale(newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
    if (m_locale) m_previous = uselocale(m_locale);
  }
  // The previous locale is put back before the new one is freed, since a locale still in use by a
  // thread must not be freed.
  ~CUserCTypeLocale() {
    if (!m_locale) return;
    uselocale(m_previous);
    freelocale(m_locale);
  }
  // A copy would free the same locale a second time.
  CUserCTypeLocale(const CUserCTypeLocale&) = delete;
  CUserCTypeLocale& operator=(const CUserCTypeLocale&) = delete;

 private:
  locale_t m_locale;
  locale_t m_previous = locale_t(0);
};

// ---------------------------------------------------------------------------------------------

void F_StringFormat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // With too few arguments result is left as it arrived.
  if (argc < 3) return;
  // Text passes through unchanged; width and decimals are not even read.
  if (args[0].Kind() == VALUE_STRING) {
    result = args[0];
    return;
  }
  const double x = Arg_GetReal(args, 0);
  // Held in 64 bits so that the sum of two 32-bit numbers below cannot overflow.
  const int64_t total = Arg_GetInt32(args, 1);
  const int64_t decimals = Arg_GetInt32(args, 2);
  // The width is tot + dec; a negative width pads on the right, as "%-5.2f" would.
  const int width = static_cast<int>(std::clamp<int64_t>(total + decimals, -kMaxFormatWidth, kMaxFormatWidth));
  // Negative decimals print as 0 but still count in the width: total 5 and decimals -2 give width
  // 3, precision 0. The usual case, total 5 and decimals 2, gives width 7, so 3.14159 becomes "
  // 3.14".
  const int precision = static_cast<int>(std::clamp<int64_t>(decimals, 0, kMaxFormatWidth));
  // The first call only measures; the buffer then gets one byte more for the terminator. A
  // negative length, which signals failure, is taken as 0 and yields an empty text.
  const int length = snprintf(nullptr, 0, "%*.*f", width, precision, x);
  std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  snprintf(text.data(), text.size(), "%*.*f", width, precision, x);
  SetText(result, text.c_str());
}

// Encodes by hand in one, two or three bytes. 233 gives C3 A9 and 8364 gives E2 82 AC. Above 2047
// just the low 16 bits are used.
void F_Chr(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const int32_t n = Int(argc, args, 0);
  const uint32_t low = static_cast<uint32_t>(n) & 0xFFFF;
  // Zeroed and one byte longer than the longest form, so the text is terminated in every branch.
  unsigned char bytes[4] = {};
  // Negative numbers land here too and keep their low seven bits: -1 gives 127. Zero gives an
  // empty string.
  if (n <= 127) {
    bytes[0] = static_cast<unsigned char>(n & 0x7F);
  } else if (n <= 2047) {
    bytes[0] = static_cast<unsigned char>(0xC0 | (n >> 6));
    bytes[1] = static_cast<unsigned char>(0x80 | (n & 0x3F));
  } else {
    // Always three bytes here, whatever the low 16 bits hold.
    bytes[0] = static_cast<unsigned char>(0xE0 | (low >> 12));
    bytes[1] = static_cast<unsigned char>(0x80 | ((low >> 6) & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (low & 0x3F));
  }
  SetText(result, reinterpret_cast<const char*>(bytes));
}

// Stores one raw byte without encoding it: 233 gives the single byte E9, where F_Chr gives two
// bytes.
void F_AnsiChar(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char bytes[2] = {static_cast<char>(Int(argc, args, 0) & 0xFF), '\0'};
  SetText(result, bytes);
}

void F_Ord(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, UTF8_PeekChar(Text(argc, args, 0)));
}

void F_StringLength(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, UTF8_Length(Text(argc, args, 0)));
}

// The searched-for text is argument 0 and the text to search is argument 1. Adding 1 turns a
// 0-based index into a script position, and an index of -1 into 0.
void F_StringPos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, UTF8_IndexOf(Text(argc, args, 0), Text(argc, args, 1)) + 1);
}

// The end is counted from start, so count is in characters, not bytes. For "hello", 2, 3 the start
// is "e" and the result "ell". A count of 0 or less gives an empty string.
void F_StringCopy(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = Text(argc, args, 0);
  const int32_t count = Int(argc, args, 2);
  const char* const start = CharAt(text, ZeroBased(Int(argc, args, 1)));
  const char* const end = count > 0 ? UTF8_CharAt(start, count) : start;
  SetText(result, std::string(start, end));
}

// An index of 0 or less means the first character; standing at the terminator gives an empty
// string.
void F_StringCharAt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* at = CharAt(Text(argc, args, 0), ZeroBased(Int(argc, args, 1)));
  std::string character;
  if (*at != '\0') AppendChar(&character, UTF8_NextChar(&at));
  SetText(result, character);
}

void F_StringOrdAt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const at = CharAt(Text(argc, args, 0), ZeroBased(Int(argc, args, 1)));
  SetReal(result, *at != '\0' ? UTF8_PeekChar(at) : -1);
}

void F_StringByteLength(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, static_cast<double>(strlen(Text(argc, args, 0))));
}

// Out-of-range positions are pulled to the nearest byte: in a three-byte text, 0 reads the first
// and 10 the last. Bytes from 0x80 up come back negative, so C3 reads as -61.
void F_StringByteAt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = Text(argc, args, 0);
  const int64_t bytes = static_cast<int64_t>(strlen(text));
  // Handled first because the clamp below would otherwise have an upper bound of -1, under its
  // lower bound of 0.
  if (bytes == 0) {
    SetReal(result, 0.0);
    return;
  }
  const int64_t position = std::clamp<int64_t>(int64_t(Int(argc, args, 1)) - 1, 0, bytes - 1);
  SetReal(result, static_cast<signed char>(text[position]));
}

// Here the index is not clamped as in F_StringByteAt: one out of range is reported and the text
// comes back unchanged. Writing a zero byte ends the text at that place.
void F_StringSetByteAt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  std::string copy = Text(argc, args, 0);
  const int32_t index = Int(argc, args, 1);
  const int32_t byte = Int(argc, args, 2);
  if (index >= 1 && static_cast<size_t>(index) <= copy.size()) {
    copy[static_cast<size_t>(index) - 1] = static_cast<char>(byte & 0xFF);
  } else {
    Error_Report("string_set_byte_at : index beyond end of string", false);
  }
  SetText(result, copy.c_str());
}

// UTF8_DeleteChars works in place on the private copy, and the 1-based position goes to it
// unconverted. The std::string keeps its old size, so the result is taken through c_str, up to the
// new terminator.
void F_StringDelete(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  std::string copy = Text(argc, args, 0);
  UTF8_DeleteChars(copy.data(), Int(argc, args, 1), Int(argc, args, 2));
  SetText(result, copy.c_str());
}

// Inserting "X" into "abc" at 2 splits before "b" and gives "aXbc".
void F_StringInsert(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const sub = Text(argc, args, 0);
  const char* const text = Text(argc, args, 1);
  const char* const split = CharAt(text, ZeroBased(Int(argc, args, 2)));
  std::string joined(text, split);
  joined += sub;
  joined += split;
  SetText(result, joined);
}

template <bool ToUpper>
void F_StringCase(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* text = Text(argc, args, 0);
  std::string mapped;
  mapped.reserve(strlen(text));
  // Lives until the function returns, so the classification and mapping calls in the loop both see
  // the user's locale.
  const CUserCTypeLocale userLocale;
  while (*text != '\0') {
    wint_t c = UTF8_NextChar(&text);
    // A character is mapped only if it is classed as the opposite case; everything else is copied
    // as it is.
    if (ToUpper ? iswlower(c) : iswupper(c)) c = ToUpper ? towupper(c) : towlower(c);
    AppendChar(&mapped, static_cast<uint32_t>(c));
  }
  SetText(result, mapped);
}

void F_StringRepeat(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = Text(argc, args, 0);
  const int32_t count = Int(argc, args, 1);
  std::string repeated;
  if (count > 0) {
    // Multiplied in 64 bits so that a large result is seen, not wrapped: 100000 bytes repeated
    // 100000 times is 10^10, over the limit. If this or the room test refuses, the result is an
    // empty string.
    const int64_t bytes = static_cast<int64_t>(strlen(text)) * count;
    if (bytes > kMaxTextBytes) {
      Error_Report("string_repeat : result too long", false);
    } else if (ScriptValue_RoomToBuild(bytes, "string_repeat")) {
      repeated.reserve(static_cast<size_t>(bytes));
      for (int32_t i = 0; i < count; ++i) repeated += text;
    }
  }
  SetText(result, repeated);
}

// Keeps the characters whose code points lie in any of the given ranges.
struct CodeRange {
  // Both ends belong to the range.
  uint16_t first, last;
};
template <const CodeRange* Ranges, int Count>
void F_StringKeep(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* text = Text(argc, args, 0);
  std::string kept;
  while (*text != '\0') {
    const uint16_t c = UTF8_NextChar(&text);
    for (int i = 0; i < Count; ++i) {
      if (c >= Ranges[i].first && c <= Ranges[i].last) {
        AppendChar(&kept, c);
        // Stops at the first matching range, so a character is never appended twice if ranges
        // overlap.
        break;
      }
    }
  }
  SetText(result, kept);
}
// Fixed ASCII ranges, independent of the locale: accented letters are dropped. The Count given in
// the table rows must match the length of these arrays, as the pointer does not carry it.
constexpr CodeRange kLetters[] = {{'A', 'Z'}, {'a', 'z'}};
constexpr CodeRange kDigits[] = {{'0', '9'}};
constexpr CodeRange kLettersDigits[] = {{'A', 'Z'}, {'a', 'z'}, {'0', '9'}};

// Replaces the first occurrence of sub (every one when All, never searching the inserted text).
template <bool All>
void F_StringReplace(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* remaining = Text(argc, args, 0);
  const char* const sub = Text(argc, args, 1);
  const char* const replacement = Text(argc, args, 2);
  // An empty sub must leave here: it would advance remaining by 0 bytes, and the loop for All
  // would not end.
  if (*remaining == '\0' || *sub == '\0') {
    SetText(result, remaining);
    return;
  }
  const size_t subBytes = strlen(sub);
  std::string replaced;
  do {
    const int index = UTF8_IndexOf(sub, remaining);
    if (index < 0) break;
    // The search answers in characters, so the index is turned into a byte pointer before subBytes
    // is added to step over the match.
    const char* const found = UTF8_CharAt(remaining, index);
    replaced.append(remaining, found);
    replaced += replacement;
    remaining = found + subBytes;
    // Each match may add more than it takes: a bounded run stops before it has built too much.
    if (!ScriptValue_RoomToBuild(static_cast<int64_t>(replaced.size()), "string_replace")) {
      SetText(result, "");
      return;
    }
  } while (All);
  replaced += remaining;
  SetText(result, replaced);
}

// Counts overlapping matches: "aa" occurs twice in "aaa", although F_StringReplace<true> would
// replace it once there.
void F_StringCount(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const sub = Text(argc, args, 0);
  const char* text = Text(argc, args, 1);
  int count = 0;
  // Each search restarts one character after the last match began, so matches may overlap.
  while (*text != '\0') {
    const char* const found = UTF8_Find(text, sub);
    if (found == nullptr) break;
    ++count;
    text = found;
    UTF8_NextChar(&text);
  }
  SetReal(result, count);
}

struct Registration {
  const char* name;
  Body body;
  int argc;
};

// Order is part of the contract, as rows are added from top to bottom. The lower and upper, keep
// and replace families are instances of shared templates, so an edit to one body changes its
// siblings.
constexpr Registration kStringBuiltins[] = {
    {"string_format", F_StringFormat, 3},
    {"chr", F_Chr, 1},
    {"ansi_char", F_AnsiChar, 1},
    {"ord", F_Ord, 1},
    {"string_length", F_StringLength, 1},
    {"string_pos", F_StringPos, 2},
    {"string_copy", F_StringCopy, 3},
    {"string_char_at", F_StringCharAt, 2},
    {"string_ord_at", F_StringOrdAt, 2},
    {"string_byte_length", F_StringByteLength, 1},
    {"string_byte_at", F_StringByteAt, 2},
    {"string_set_byte_at", F_StringSetByteAt, 3},
    {"string_delete", F_StringDelete, 3},
    {"string_insert", F_StringInsert, 3},
    {"string_lower", F_StringCase<false>, 1},
    {"string_upper", F_StringCase<true>, 1},
    {"string_repeat", F_StringRepeat, 2},
    {"string_letters", F_StringKeep<kLetters, 2>, 1},
    {"string_digits", F_StringKeep<kDigits, 1>, 1},
    {"string_lettersdigits", F_StringKeep<kLettersDigits, 3>, 1},
    {"string_replace", F_StringReplace<false>, 3},
    {"string_replace_all", F_StringReplace<true>, 3},
    {"string_count", F_StringCount, 2},
};
static_assert(sizeof(kStringBuiltins) / sizeof(kStringBuiltins[0]) == kStringBuiltinCount);

}  // namespace

void Function_String_Register() {
  for (const Registration& row : kStringBuiltins) Code_Function_Add(row.name, row.body, row.argc);
}

// Start, cursor and capacity go by address because appending may replace the block. The pointer to
// return is therefore start as it stands after the call.
char* Value_ToNewText(const ScriptValue* value) {
  int capacity = kFirstTextBytes;
  char* start = static_cast<char*>(MEM_ALLOC_CLEAR(capacity));
  char* cursor = start;
  ScriptValue_AppendText(&cursor, &start, &capacity, value);
  return start;
}
