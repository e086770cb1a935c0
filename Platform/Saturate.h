#pragma once
// Conversions to int32 and int32 sums that saturate at the ends of the range instead of being
// undefined: for coordinates and sizes that a saved game or a script may carry to any value.
#include <cmath>
#include <cstdint>

// Toward zero; a value beyond the int32 range gives the nearer end of it; NaN gives 0.
inline int32_t Saturate_ToInt32(double value) {
  if (!(value == value)) return 0;
  if (value <= -2147483648.0) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// To the nearest, halves to even (the default rounding mode), then as Saturate_ToInt32.
inline int32_t Saturate_RoundToInt32(double value) { return Saturate_ToInt32(std::nearbyint(value)); }

// a + b and a - b, held at the ends of the int32 range.
inline int32_t Saturate_Add(int32_t a, int32_t b) { return Saturate_ToInt32(static_cast<double>(int64_t{a} + b)); }
inline int32_t Saturate_Sub(int32_t a, int32_t b) { return Saturate_ToInt32(static_cast<double>(int64_t{a} - b)); }
