#include "Files/javascript/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// More significant digits than any double holds exactly (767) are never asked for.
constexpr int kMaxDigits = 1100;
constexpr char kRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The significant digits of a finite, non-zero magnitude and the point position n of
// 0.d1..dk x 10^n. std::to_chars gives the shortest round-trip digits (nearest of them, ties to
// even) without precision, and correctly rounded digits with one.
int DecimalDigits(double magnitude, int digitCount, char* digits, int* point) {
  char text[1200];
  const std::to_chars_result done =
      digitCount == 0
          ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific)
          : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, digitCount - 1);
  *done.ptr = 0;
  int count = 0;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), done.ptr, exponent);
  *point = exponent + 1;
  return count;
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
  char digits[1200];
  int n = 0;
  const int k = DecimalDigits(std::fabs(value), digitCount, digits, &n);
  if (bufferSize < k + 6) return nullptr;
  char* out = buffer;
  char* const end = buffer + bufferSize - 1;  // room for the terminator
  auto put = [&](char c) {
    if (out >= end) return false;
    *out++ = c;
    return true;
  };
  bool fits = !std::signbit(value) || put('-');
  if (n <= -6 || n > k + 20) {
    fits = fits && put(digits[0]);
    if (k > 1) {
      fits = fits && put('.');
      for (int i = 1; i < k && fits; ++i) fits = put(digits[i]);
    }
    fits = fits && put('e') && put(n - 1 < 0 ? '-' : '+');
    char exponent[8];
    const std::to_chars_result done = std::to_chars(exponent, exponent + sizeof exponent, n - 1 < 0 ? 1 - n : n - 1);
    for (const char* p = exponent; p < done.ptr && fits; ++p) fits = put(*p);
  } else if (n <= 0) {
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
