#include "Files/javascript/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// More significant digits than any double holds exactly (767) are never asked for.
constexpr int kMaxDigits = 1100;
constexpr char kRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The shortest round-trip digits (nearest of them, ties to even) of a finite, non-zero
// magnitude, or with a precision its correctly rounded digits, as std::to_chars writes them:
// "d[.ddd]e+XX" (the exponent of at least two digits). Of that text: where the mantissa ends,
// without trailing zeros of its fraction or a point left bare, its significant digit count k
// and the point position n of 0.d1..dk x 10^n.
struct Scientific {
  char text[1200];
  const char* mantissaEnd;
  int k;
  int n;
};

void ToScientific(double magnitude, int digitCount, Scientific* out) {
  char* const text = out->text;
  const std::to_chars_result done =
      digitCount == 0
          ? std::to_chars(text, text + sizeof out->text, magnitude, std::chars_format::scientific)
          : std::to_chars(text, text + sizeof out->text, magnitude, std::chars_format::scientific, digitCount - 1);
  // A double's exponent has two or three digits after its sign.
  const char* const mark = done.ptr[-4] == 'e' ? done.ptr - 4 : done.ptr - 5;
  const char* end = mark;
  const bool fraction = end - text > 1;  // "d." and digits after it
  if (fraction) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  out->mantissaEnd = end;
  out->k = static_cast<int>(end - text) - (end - text > 1 ? 1 : 0);
  int exponent = 0;
  for (const char* p = mark + 2; p < done.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  out->n = (mark[1] == '-' ? -exponent : exponent) + 1;
}

}  // namespace

char* NumberToText(char* buffer, double value, int digitCount, int bufferSize) {
  if (digitCount < 0) digitCount = 0;
  if (digitCount > kMaxDigits) digitCount = kMaxDigits;
  if (bufferSize < digitCount + 10) return nullptr;
  const char* special = nullptr;
  if (std::isnan(value)) {
    special = "NaN";
  } else if (std::isinf(value)) {
    special = value < 0 ? "-Infinity" : "Infinity";
  } else if (value == 0.0) {
    special = std::signbit(value) ? "-0" : "0";
  }
  if (special != nullptr) {
    const size_t length = std::strlen(special);
    std::memcpy(buffer, special, length + 1);
    return buffer + length;
  }
  Scientific number;
  ToScientific(std::fabs(value), digitCount, &number);
  const int k = number.k;
  const int n = number.n;
  if (bufferSize < k + 6) return nullptr;
  const bool negative = std::signbit(value);
  if (n <= -6 || n > k + 20) {
    // The library's mantissa as it stands, then the exponent (below 1000) without its leading
    // zero.
    char exponent[3];
    const int e = n - 1 < 0 ? 1 - n : n - 1;
    size_t digits = 0;
    if (e >= 100) exponent[digits++] = static_cast<char>('0' + e / 100);
    if (e >= 10) exponent[digits++] = static_cast<char>('0' + e / 10 % 10);
    exponent[digits++] = static_cast<char>('0' + e % 10);
    const size_t mantissa = static_cast<size_t>(number.mantissaEnd - number.text);
    const size_t length = (negative ? 1 : 0) + mantissa + 2 + digits;
    if (length > static_cast<size_t>(bufferSize) - 1) return nullptr;
    char* out = buffer;
    if (negative) *out++ = '-';
    std::memcpy(out, number.text, mantissa);
    out += mantissa;
    *out++ = 'e';
    *out++ = n - 1 < 0 ? '-' : '+';
    std::memcpy(out, exponent, digits);
    out += digits;
    *out = 0;
    return out;
  }
  char digits[1200];
  for (const char* p = number.text; p < number.mantissaEnd; ++p) {
    if (*p != '.') digits[p - number.text - (p > number.text + 1 ? 1 : 0)] = *p;
  }
  char* out = buffer;
  char* const end = buffer + bufferSize - 1;  // room for the terminator
  auto put = [&](char c) {
    if (out >= end) return false;
    *out++ = c;
    return true;
  };
  bool fits = !negative || put('-');
  if (n <= 0) {
    fits = fits && put('0') && put('.');
    for (int i = 0; i < -n && fits; ++i) fits = put('0');
    for (int i = 0; i < k && fits; ++i) fits = put(digits[i]);
  } else {
    for (int i = 0; i < k && fits; ++i) {
      if (i == n) fits = put('.');
      fits = fits && put(digits[i]);
    }
    for (int i = k; i < n && fits; ++i) fits = put('0');
  }
  if (!fits) return nullptr;
  *out = 0;
  return out;
}

void JS_RadixIntegerText(double value, int radix, char* out) {
  char reversed[kRadixTextSize];
  int count = 0;
  do {
    reversed[count++] = kRadixDigits[static_cast<int>(std::fmod(value, radix))];
    value = std::floor(value / radix);
  } while (value > 0 && count < kRadixTextSize - 1);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  out[count] = 0;
}

void JS_RadixFractionText(double value, int radix, char* out) {
  int count = 0;
  while (value > 0 && count < kRadixTextSize - 1) {
    value *= radix;
    const double digit = std::floor(value);
    out[count++] = kRadixDigits[static_cast<int>(digit)];
    value -= digit;
  }
  out[count] = 0;
}
