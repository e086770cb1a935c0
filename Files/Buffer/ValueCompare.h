#pragma once
// The ordering of script values that every container search, sort, minimum and maximum uses,
// and that compiled code uses for its value comparisons (each passes its own epsilon).
#include "Files/Code/ScriptValue.h"

// Returns -1, 0 or 1, the sign of a - b. Only the low 24 bits of the kinds count:
// - real/bool pairs: 0 within epsilon (a NaN difference gives 1);
// - real with int32: both rounded to float, 0 within epsilon;
// - real with int64: the real truncated toward zero, then compared exactly;
// - every integer pairing (int32, int64, bool truncated): compared exactly, never wrapping;
// - strings: byte order of the texts (1 when either has no record; a record without text
//   orders as the empty text);
// - pointers: 0 when equal, 1 when a's address is the lower, -1 when the higher;
// - undefined with undefined: 0;
// - any other pair (arrays, objects, vectors, mixed kinds): -1 when a is a real, else 1, so no
//   array, not even one with itself, compares equal.
int ScriptValue_Compare(const ScriptValue& a, const ScriptValue& b, double epsilon);

// The comparison epsilon of reals: 1e-10 at start, changed only by "math_set_epsilon" (taken
// for 0 <= e < 1; 0 is stored as 1e-11). Compiled code reads it for every value comparison.
extern double g_MathEpsilon;
