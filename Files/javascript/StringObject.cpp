// String.prototype and the String constructor. Texts are UTF-8; positions and lengths that the
// routines speak of count UTF-16 units of the text, except split and replace, which work on
// bytes.
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Support/Utf8Append.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/LibrarySupport.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/StandardObjects.h"
#include "Files/javascript/Startup.h"

namespace {
namespace string_object {

using JSLib::Argument;
using JSLib::SetReal;
using JSLib::SetText;

// The next code point of zero-terminated UTF-8 text, advancing past it; 0 at the terminator,
// also when a sequence is cut short by it. A byte that starts no sequence stands for itself.
uint32_t NextCodePoint(const unsigned char*& p) {
  // At the terminator p does not move, so a further call returns 0 again, and a loop can use 0 as
  // its end mark.
  const unsigned char lead = *p;
  if (lead < 0x80) {
    if (lead != 0) ++p;
    return lead;
  }
  // Here length counts the lead byte too, and code starts as the payload bits of the lead. The
  // bytes E2 82 AC start with 2, become 0x82 after the second byte and 0x20AC after the third.
  int length = 0;
  uint32_t code = 0;
  if (lead >= 0xC0 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    length = 4;
    code = lead & 0x07;
  } else {
    // Bytes 0x80 to 0xBF and 0xF8 up land here. One byte is consumed, so decoding goes on with the
    // next one.
    ++p;
    return lead;
  }
  // The zero test comes before each byte is used, so a sequence cut short never reads past the
  // terminator. p is then left on the terminator and the partial character is lost.
  for (int i = 1; i < length; ++i) {
    if (p[i] == 0) {
      p += i;
      return 0;
    }
    code = (code << 6) | (p[i] & 0x3F);
  }
  p += length;
  return code;
}

// The UTF-16 view of a text: a code point from 0x10000 up is a surrogate pair.
std::vector<uint16_t> Utf16Units(const std::string& text) {
  std::vector<uint16_t> units;
  // The byte count is an upper bound: one to three bytes give at most one unit and four bytes give
  // two, so the vector does not grow again.
  units.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
  for (uint32_t code = NextCodePoint(p); code != 0; code = NextCodePoint(p)) {
    if (code >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give the unit 0xD83D. The low half
      // needs no subtraction, as the low ten bits of 0x10000 are zero: 0x200 gives 0xDE00.
      units.push_back(static_cast<uint16_t>(0xD800 | (((code - 0x10000) >> 10) & 0x3FF)));
      units.push_back(static_cast<uint16_t>(0xDC00 | (code & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(code));
    }
  }
  return units;
}

// UTF-8 of UTF-16 units: a high surrogate followed by a low one is their code point; one followed
// by anything else is dropped; one that ends the units and a lone low surrogate stand for
// themselves. A unit 0 ends the text.
std::string UnitsText(const uint16_t* units, size_t count) {
  std::string out;
  for (size_t i = 0; i < count && units[i] != 0; ++i) {
    const uint32_t unit = units[i];
    // The last test lets a high surrogate at the very end fall through to the plain append. charAt
    // depends on this, since it passes a single unit.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const uint32_t next = units[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // The reverse of Utf16Units: 0xD83D and 0xDE00 give 0xF400 + 0x10000 + 0x200 = 0x1F600.
        UTF8_AppendCodePoint(&out, ((unit - 0xD800) << 10) + 0x10000 + (next - 0xDC00));
        ++i;
      }
      // After a pair the low half has already been skipped. After an unpaired high surrogate the
      // next unit has not, so the next round handles it by itself.
      continue;
    }
    UTF8_AppendCodePoint(&out, unit);
  }
  return out;
}

// The receiver's text; a receiver that does not convert throws TypeError "NoMessage". False when
// the routine ends there.
bool ReceiverText(CInstance* self, std::string* text) {
  // Only code 1 raises the exception here. Any other code but 0 ends the routine without a throw
  // from this function, and callers must return at once with the result left alone.
  const int code = JSLib::ReceiverText(self, text);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

// The text of argument i, under the same rule as ReceiverText: code 1 throws, and false means the
// caller must return.
bool ArgumentText(int argc, ScriptValue* args, int i, std::string* text) {
  const int code = JSLib::Text(Argument(argc, args, i), text);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

// ToInteger of argument i (undefined past the count): NaN gives +0, the infinities stay.
bool ArgumentInteger(int argc, ScriptValue* args, int i, double* integer) {
  // The preset 0 means *integer is written even when the conversion fails, so callers must go by
  // the return value and not by the number.
  double number = 0;
  const int code = JSLib::Number(Argument(argc, args, i), &number);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  *integer = std::isnan(number) ? 0.0 : std::trunc(number);
  return code == 0;
}

// A missing argument and an explicit undefined count the same, which lets end positions fall back
// to their default. The count is tested first, so args is not read past its end.
bool Absent(int argc, ScriptValue* args, int i) { return i >= argc || args[i].Kind() == VALUE_UNDEFINED; }

// The range must lie within units, as nothing is checked here. A cut through a surrogate pair
// leaves a half that stands for itself when it is at the edge of the range.
void SetUnits(ScriptValue& result, const std::vector<uint16_t>& units, size_t first, size_t count) {
  SetText(result, UnitsText(units.data() + first, count).c_str());
}

// A relative position of slice: negative counts from the end (at least 0), else capped.
size_t RelativePosition(double position, size_t length) {
  // The length becomes a double so that adding a negative position can go below zero instead of
  // wrapping round.
  const double size = static_cast<double>(length);
  // With length 5, position -3 gives 2 and -9 gives 0.
  if (position < 0) return position + size < 0 ? 0 : static_cast<size_t>(position + size);
  return position > size ? length : static_cast<size_t>(position);
}

// Unlike RelativePosition, a negative position is simply 0. The comparison comes before the cast
// because an infinity, which ArgumentInteger lets through, cannot be converted to size_t.
size_t ClampedPosition(double position, size_t length) {
  if (position < 0) return 0;
  return position > static_cast<double>(length) ? length : static_cast<size_t>(position);
}

// String called as a plain function. No argument, or an unset one, gives the empty text, while an
// explicit undefined goes through the usual text conversion.
void JS_StringCall(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1 || args[0].Kind() == VALUE_UNSET) return SetText(result, "");
  std::string text;
  if (ArgumentText(argc, args, 0, &text)) SetText(result, text.c_str());
}

// Serves both toString and valueOf. It reads the stored text of a String object and converts
// nothing, so any other receiver throws, where the other methods take whatever converts to text.
void JS_StringValueOf(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const object = JSLib::ThisObject(self);
  if (!JSLib::HasClass(object, "String")) return JS_ThrowTypeError("NoMessage");
  const char* const text = JSLib::OwnText(object, "[[PrimitiveValue]]");
  SetText(result, text ? text : "");
}

// NaN, the infinities and the zeros give 0; otherwise the number truncated, modulo 65536.
bool ToUint16(const ScriptValue* value, uint16_t* unit) {
  double number = 0;
  const int code = JSLib::Number(value, &number);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  // On failure the unit is left as it was. Otherwise fmod keeps the sign and the casts wrap it:
  // 65601 gives 65 and -1 gives 65535. The finite test is needed as NaN has no integer value to
  // cast.
  if (code != 0) return false;
  *unit =
      std::isfinite(number) ? static_cast<uint16_t>(static_cast<int64_t>(std::fmod(std::trunc(number), 65536.0))) : 0;
  return true;
}

// All units are gathered before they become text, so a surrogate pair given as two arguments,
// 55357 and 56832, joins into one character. The first argument that fails to convert ends the
// routine with no result set.
void JS_StringFromCharCode(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  std::vector<uint16_t> units(static_cast<size_t>(argc > 0 ? argc : 0));
  for (int i = 0; i < argc; ++i) {
    if (!ToUint16(&args[i], &units[static_cast<size_t>(i)])) return;
  }
  SetText(result, UnitsText(units.data(), units.size()).c_str());
}

// charAt and charCodeAt: the unit at ToInteger of argument 0, or none outside the text.
bool UnitAt(CInstance* self, int argc, ScriptValue* args, uint16_t* unit) {
  std::string text;
  double position = 0;
  // The receiver is converted before the argument, and a failure there leaves the argument
  // unconverted. The other methods keep the same order.
  if (!ReceiverText(self, &text) || !ArgumentInteger(argc, args, 0, &position)) return false;
  const std::vector<uint16_t> units = Utf16Units(text);
  *unit = position >= 0 && position < static_cast<double>(units.size()) ? units[static_cast<size_t>(position)] : 0;
  return true;
}

void JS_StringCharAt(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  uint16_t unit = 0;
  // Unit 0 marks a position outside the text, and UnitsText turns it into the empty text.
  if (UnitAt(self, argc, args, &unit)) SetText(result, UnitsText(&unit, 1).c_str());
}

void JS_StringCharCodeAt(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  uint16_t unit = 0;
  if (UnitAt(self, argc, args, &unit)) SetReal(result, unit);
}

// Joins the UTF-8 bytes directly, as no position is involved. The result is set only once every
// argument has converted.
void JS_StringConcat(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  if (!ReceiverText(self, &text)) return;
  for (int i = 0; i < argc; ++i) {
    std::string more;
    if (!ArgumentText(argc, args, i, &more)) return;
    text += more;
  }
  SetText(result, text.c_str());
}

// Requires at + needle.size() to be within the text, since std::equal does not check the end of
// the second range. indexOf ensures it in its loop condition and lastIndexOf by its starting
// point.
bool UnitsMatch(const std::vector<uint16_t>& text, size_t at, const std::vector<uint16_t>& needle) {
  return std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
}

void JS_StringIndexOf(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  std::string search;
  double start = 0;
  if (!ReceiverText(self, &text) || !ArgumentText(argc, args, 0, &search) || !ArgumentInteger(argc, args, 1, &start)) {
    return;
  }
  const std::vector<uint16_t> units = Utf16Units(text);
  const std::vector<uint16_t> needle = Utf16Units(search);
  const size_t from = ClampedPosition(start, units.size());
  // An empty search text is found at the capped start: searching "abc" from 9 gives 3.
  if (needle.empty()) return SetReal(result, static_cast<double>(from));
  // The sum stands on the left because units.size() - needle.size() would wrap round when the
  // search text is the longer one.
  for (size_t at = from; at + needle.size() <= units.size(); ++at) {
    if (UnitsMatch(units, at, needle)) return SetReal(result, static_cast<double>(at));
  }
  SetReal(result, -1);
}

void JS_StringLastIndexOf(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  std::string search;
  if (!ReceiverText(self, &text) || !ArgumentText(argc, args, 0, &search)) return;
  const std::vector<uint16_t> units = Utf16Units(text);
  const std::vector<uint16_t> needle = Utf16Units(search);
  double position = static_cast<double>(units.size());
  if (!Absent(argc, args, 1) && !ArgumentInteger(argc, args, 1, &position)) return;
  // Computed in doubles so that it can be negative: a search text longer than the receiver's makes
  // the loop below run zero times and the answer -1.
  const double last = static_cast<double>(units.size()) - static_cast<double>(needle.size());
  const double start = position < last ? position : last;
  // Walks down from the last place where the needle still fits. For "bc" in "abcabc" that is 4,
  // which matches; with position 3 it tries 3 and 2 and finds 1. The counter is a double so that
  // it can step below 0 and stop.
  for (double at = start; at >= 0; --at) {
    if (UnitsMatch(units, static_cast<size_t>(at), needle)) return SetReal(result, at);
  }
  SetReal(result, -1);
}

// Byte order, without a locale.
void JS_StringLocaleCompare(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  std::string other;
  if (!ReceiverText(self, &text) || !ArgumentText(argc, args, 0, &other)) return;
  // The sign of strcmp is reduced to -1, 0 or 1, because its size is not fixed by the standard.
  // Byte order puts "Z" before "a".
  const int order = std::strcmp(text.c_str(), other.c_str());
  SetReal(result, order < 0 ? -1 : order > 0 ? 1 : 0);
}

void JS_StringSlice(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  double start = 0;
  if (!ReceiverText(self, &text) || !ArgumentInteger(argc, args, 0, &start)) return;
  const std::vector<uint16_t> units = Utf16Units(text);
  double end = static_cast<double>(units.size());
  // The end is converted only when given; otherwise it stays at the length of the text.
  if (!Absent(argc, args, 1) && !ArgumentInteger(argc, args, 1, &end)) return;
  const size_t from = RelativePosition(start, units.size());
  const size_t to = RelativePosition(end, units.size());
  // Bounds that cross give the empty text and are not swapped as in substring. On "hello", -3 and
  // -1 become 2 and 4 and give "ll".
  SetUnits(result, units, from, to > from ? to - from : 0);
}

void JS_StringSubstring(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  double start = 0;
  if (!ReceiverText(self, &text) || !ArgumentInteger(argc, args, 0, &start)) return;
  const std::vector<uint16_t> units = Utf16Units(text);
  double end = static_cast<double>(units.size());
  if (!Absent(argc, args, 1) && !ArgumentInteger(argc, args, 1, &end)) return;
  size_t from = ClampedPosition(start, units.size());
  size_t to = ClampedPosition(end, units.size());
  // Crossed bounds change places: 4 and 1 on "hello" become 1 and 4 and give "ell".
  if (from > to) std::swap(from, to);
  SetUnits(result, units, from, to - from);
}

// Each code point through its simple case mapping: one code point to one, no special casings.
void MapCase(ScriptValue& result, CInstance* self, utf8proc_int32_t (*map)(utf8proc_int32_t)) {
  std::string text;
  if (!ReceiverText(self, &text)) return;
  std::string out;
  out.reserve(text.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
  for (uint32_t code = NextCodePoint(p); code != 0; code = NextCodePoint(p)) {
    // A four-byte sequence can decode to as much as 0x1FFFFF, beyond Unicode, so such a value
    // skips the mapping. Any negative result keeps the code point as it was.
    const utf8proc_int32_t mapped = code <= 0x10FFFF ? map(static_cast<utf8proc_int32_t>(code)) : -1;
    UTF8_AppendCodePoint(&out, mapped >= 0 ? static_cast<uint32_t>(mapped) : code);
  }
  SetText(result, out.c_str());
}

void JS_StringToLowerCase(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  MapCase(result, self, utf8proc_tolower);
}

void JS_StringToUpperCase(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  MapCase(result, self, utf8proc_toupper);
}

// The white space trim drops: vertical tab and the other Unicode spaces are kept.
bool IsTrimmed(uint32_t code) {
  switch (code) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case 0xA0:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

void JS_StringTrim(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  std::string text;
  if (!ReceiverText(self, &text)) return;
  const unsigned char* const start = reinterpret_cast<const unsigned char*>(text.c_str());
  const unsigned char* p = start;
  size_t from = 0;
  size_t to = 0;
  bool kept = false;
  for (;;) {
    // NextCodePoint moves p past the character, so its start is remembered here: the first kept
    // character sets from to its start, and each kept one sets to to its end. For "  a b " that
    // gives 2 and 5, so the inner space stays.
    const unsigned char* const at = p;
    const uint32_t code = NextCodePoint(p);
    if (code == 0) break;
    if (IsTrimmed(code)) continue;
    if (!kept) from = static_cast<size_t>(at - start);
    kept = true;
    to = static_cast<size_t>(p - start);
  }
  // The temporary from substr lives until the whole statement ends, so its pointer is still valid
  // inside SetText.
  SetText(result, kept ? text.substr(from, to - from).c_str() : "");
}

// Writes at the index equal to the current slot count, so the elements follow each other without
// gaps. split also reads that count to enforce its limit.
void AppendElement(QXObjectBase* store, const std::string& text) {
  ScriptValue element{};
  element.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&element, text.c_str());
  JS_ArraySetElement(store, store->SlotCount(), &element);
  ScriptValue_Free(&element);
}

// The byte after the UTF-8 sequence that starts at `at`: an empty separator cuts between
// characters, never inside one.
size_t NextCharacter(const std::string& text, size_t at) {
  // Steps over the first byte, then over continuation bytes, those of the form 10xxxxxx. In C3 A9
  // a start at 0 gives 2.
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

void JS_StringSplit(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  if (!ReceiverText(self, &text)) return;
  // The largest value ToUint32 can give, which stands for no limit.
  double limit = 4294967295.0;
  if (argc >= 2) {
    ScriptValue converted{};
    converted.kind = VALUE_UNDEFINED;
    const int code = JS_ToUint32(&converted, &args[1]);
    if (code == 1) JS_ThrowTypeError("NoMessage");
    if (code != 0) return;
    limit = converted.real;
  }
  std::string separator;
  if (argc >= 1 && !ArgumentText(argc, args, 0, &separator)) return;
  ScriptValue made{};
  made.kind = VALUE_UNDEFINED;
  // The array is made only after the limit and separator have converted, so a failure above leaves
  // the result unset. Its elements live in the object held by slot 1, and the pieces go there.
  JS_NewArrayObject(made, nullptr, nullptr, 0, nullptr);
  QXObjectBase* const store = made.obj->GetSlot(1)->obj;
  // Set before any piece is added, so each return below already delivers the array.
  JSLib::SetObject(result, made.obj);
  if (limit == 0) return;
  // Without a separator argument the whole text is the single element. This also keeps the unset
  // separator from being taken for an empty one.
  if (argc < 1) return AppendElement(store, text);
  if (text.empty()) {
    // An empty text gives one empty element, or none when the separator is empty too.
    if (!separator.empty()) AppendElement(store, text);
    return;
  }
  size_t piece = 0;
  size_t at = piece;
  while (at < text.size()) {
    const bool matches = at + separator.size() <= text.size() && text.compare(at, separator.size(), separator) == 0;
    const size_t end = at + separator.size();
    // The second test holds only for an empty separator at the start of a piece, where a cut would
    // make empty pieces without end. "ab" thus moves on to 1, cuts off "a", moves on to 2 and
    // leaves "b" as the tail.
    if (!matches || end == piece) {
      at = NextCharacter(text, at);
      continue;
    }
    AppendElement(store, text.substr(piece, at - piece));
    // The limit is at least 1 here, so testing after each piece is enough, and when the loop ends
    // there is still room for the tail.
    if (static_cast<double>(store->SlotCount()) >= limit) return;
    piece = end;
    at = piece;
  }
  // The tail is added even when empty: "a," cut at the comma gives "a" and "". If the separator
  // never occurs, it is the whole text.
  AppendElement(store, text.substr(piece));
}

// Replaces the first occurrence only, with the search argument taken as plain text. An empty
// search matches at 0, so the replacement goes in front.
void JS_StringReplace(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  std::string search;
  if (!ReceiverText(self, &text) || !ArgumentText(argc, args, 0, &search)) return;
  const size_t found = text.find(search);
  // Without a match the replacement argument is neither converted nor called.
  if (found == std::string::npos) return SetText(result, text.c_str());
  const std::string before = text.substr(0, found);
  const std::string after = text.substr(found + search.size());
  std::string replacement;
  const ScriptValue* const with = Argument(argc, args, 1);
  if (with->Kind() == VALUE_OBJECT && JS_IsCallable(with)) {
    ScriptValue callArgs[3] = {};
    for (ScriptValue& value : callArgs) value.kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&callArgs[0], search.c_str());
    // The callback gets the matched text, its position and the whole text. The position is a byte
    // offset, since the search ran on UTF-8.
    ScriptValue_SetReal(&callArgs[1], static_cast<double>(found));
    ScriptValue_SetString(&callArgs[2], text.c_str());
    ScriptValue answer{};
    answer.kind = VALUE_UNDEFINED;
    const int code = JS_CallObject(JSLib::ThisObject(self), &answer, with->obj, 3, callArgs);
    // The arguments are released whatever the call returned, and the answer likewise just below,
    // before any return can skip it.
    for (ScriptValue& value : callArgs) ScriptValue_Free(&value);
    // A failed call passes its code on in place of a conversion code, so both failures go through
    // the same two tests below.
    const int converted = code == 0 ? JSLib::Text(&answer, &replacement) : code;
    ScriptValue_Free(&answer);
    if (converted == 1) JS_ThrowTypeError("NoMessage");
    if (converted != 0) return;
    // Text returned by a function goes in as it is; dollar patterns count only in a replacement
    // given as text.
    return SetText(result, (before + replacement + after).c_str());
  }
  if (!ArgumentText(argc, args, 1, &replacement)) return;
  // Dollar patterns can repeat the text many times over: the result grows as needed, and one
  // past the builder's limit is refused rather than cut.
  TextBuilder built;
  bool fits = built.Append(before.data(), static_cast<int>(before.size()));
  for (size_t i = 0; i < replacement.size() && fits; ++i) {
    const char c = replacement[i];
    const char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
    // A dollar sign followed by anything else, or ending the text, is copied by itself. In "$1"
    // the 1 is then copied in the next round.
    if (c != '$' || (next != '$' && next != '&' && next != '`' && next != '\'')) {
      fits = built.Append(&c, 1);
      continue;
    }
    // Skips the second character of the pattern, which would otherwise be copied as well.
    ++i;
    const std::string& part = next == '&' ? search : next == '`' ? before : after;
    // Replacing "b" in "abc" with "[$&$`]" gives "a[ba]c": first the match, then the text before
    // it.
    fits = next == '$' ? built.Append("$", 1) : built.Append(part.data(), static_cast<int>(part.size()));
  }
  fits = fits && built.Append(after.data(), static_cast<int>(after.size()));
  if (fits) {
    SetText(result, built.text);
  } else {
    JS_ThrowRangeError("Invalid string length");
  }
  // Comes after SetText, which reads the builder's text, and runs on both paths.
  built.Free();
}

// Makes the prototype, keeps it in its global, fills it, then makes the constructor and publishes
// the two together. Names bound to JS_Unimplemented exist on the prototype but throw when called.
void Build() {
  QXObjectBase* const prototype = JSLib::NewPrototype("[[String]]");
  g_JSStringPrototype = prototype;
  const struct {
    const char* name;
    BuiltinFunctionBody routine;
    int length;
  } methods[] = {{"toString", JS_StringValueOf, 0},
                 {"valueOf", JS_StringValueOf, 0},
                 {"charAt", JS_StringCharAt, 1},
                 {"charCodeAt", JS_StringCharCodeAt, 1},
                 {"concat", JS_StringConcat, 1},
                 {"indexOf", JS_StringIndexOf, 1},
                 {"lastIndexOf", JS_StringLastIndexOf, 1},
                 {"localeCompare", JS_StringLocaleCompare, 1},
                 {"match", JS_Unimplemented, 1},
                 {"search", JS_Unimplemented, 1},
                 {"replace", JS_StringReplace, 1},
                 {"split", JS_StringSplit, 2},
                 {"slice", JS_StringSlice, 2},
                 {"substring", JS_StringSubstring, 2},
                 {"toLowerCase", JS_StringToLowerCase, 0},
                 {"toUpperCase", JS_StringToUpperCase, 0},
                 {"trim", JS_StringTrim, 0},
                 {"toLocaleLowerCase", JS_Unimplemented, 0},
                 {"toLocaleUpperCase", JS_Unimplemented, 0}};
  for (const auto& m : methods) JSLib::SetFunction(prototype, m.name, m.routine, m.length, JSLib::kWC);
  prototype->SetPropertyReal("length", 0, 0);
  prototype->SetPropertyString("[[PrimitiveValue]]", "", 0);
  QXObjectBase* const constructor = JS_NewNativeFunction(JS_StringCall, 1, false);
  JSLib::SetFunction(constructor, "fromCharCode", JS_StringFromCharCode, 1, 0);
  // Gives construction its own routine, so a plain call runs JS_StringCall while construction goes
  // through JS_NewStringObject.
  JS_SetConstructRoutine(constructor, JS_NewStringObject);
  JSLib::Publish("String", constructor, prototype, 0);
}

}  // namespace string_object
}  // namespace

// The one entry point of this code with external linkage; the routines are reached through the
// function objects that Build installs.
void JS_InitString() { string_object::Build(); }
