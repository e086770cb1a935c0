#pragma once
// The mathematics module: type tests, array access, random numbers, arithmetic, trigonometry,
// statistics, value conversions and point and vector geometry for scripts, and the comparison
// epsilon of reals that compiled code passes to ScriptValue_Compare. It registers the string
// built-ins of Function_String too, at their place in its table. Main thread only: the
// generator and the epsilon are process-wide and unguarded.
#include <cstdint>

#include "Files/Buffer/ValueCompare.h"

struct ScriptValue;

// Appends the module's 108 built-ins ("is_bool" .. "angle_difference") to the built-in table
// in their fixed order; the start-up registration runs it under the heading "Math..".
void InitMathFunctions();

// The comparison epsilon of reals, g_MathEpsilon, lives with the value ordering
// (ValueCompare.h); "math_set_epsilon" changes it here.

// Pi as the engine converts degrees and radians with it: the single-precision value widened.
constexpr double kMathPi = 3.1415927410125732;

// sign(m) * (R mod |m|) for a non-negative 63-bit R drawn from exactly two generator outputs
// (the first gives the low 32 bits, the low 31 bits of the second the high ones). m != 0.
int64_t Random_Int64(int64_t m);

// Plain entry points of compiled code; each behaves as the built-in of the same name.
double Math_Random(double x);  // x * u, u uniform in [0, 1): one generator output
double Math_Abs(double x);
double Math_Sign(double x);  // 1, 0 or -1 (NaN gives -1)
// Cosine of x radians in full double precision; a magnitude below 0.00001 gives 0.
double Math_Cos(double x);
// A counted copy of the value of smallest (largest) real among count values into result
// (earliest wins a tie); real 0 for count 0. result's old contents are released.
void Math_Min(ScriptValue* result, int count, ScriptValue** values);
void Math_Max(ScriptValue* result, int count, ScriptValue** values);
