#pragma once
// Numbers as the object model writes them: the shortest decimal digits that read back to the
// same double, laid out with the model's notation rule, and the digits of a number in a radix.

// Writes the decimal text of value into buffer (bufferSize bytes) and returns the position of
// its terminating zero, or null when it does not fit (a buffer below digitCount + 10 bytes always
// fails). digitCount 0 asks for the shortest round-trip digits; above 0 for at most that many
// significant digits, correctly rounded, trailing zeros dropped; a negative count is 0.
// Exponential form when the point position n (value = 0.d1..dk x 10^n) is <= -6 or > k + 20.
char* NumberToText(char* buffer, double value, int digitCount, int bufferSize);
// Digits of an integer-valued, non-negative double in radix 2..36, most significant first; 0
// writes "0". out holds at least kRadixTextSize bytes.
constexpr int kRadixTextSize = 1280;
void JS_RadixIntegerText(double value, int radix, char* out);
// Digits of a fraction 0 <= value < 1 in the radix, after the point; 0 writes "". A fraction that
// does not end in the radix stops at kRadixTextSize - 1 digits, the last one truncated.
void JS_RadixFractionText(double value, int radix, char* out);
