/*
 * Implements the numeric script built-ins: kind tests, array access, random draws, rounding,
 * trigonometry, geometry, selection, conversions and the comparison epsilon. The bodies share one
 * signature: they read from the argument block and, when they have an outcome, leave it in the
 * result slot, mostly through SetReal or SetFloat. InitMathFunctions passes two tables of these
 * bodies to Code_Function_Add and has the string built-ins registered between them, so table order
 * is registration order. The random bodies work on the one shared generator, and the epsilon
 * bodies read and write g_MathEpsilon. The functions outside the anonymous namespace offer part of
 * the same arithmetic to native callers.
 */
#include "Files/Function/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/Random.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_String.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"

namespace {

// Pi narrowed once, so the float group calculates in 32 bits throughout; the double constant would
// promote the products and change the last digits of results.
constexpr float kPiFloat = static_cast<float>(kMathPi);
// Float trigonometry results smaller than this are rounding noise around 0 (sin(pi) and the
// like) and read as exactly 0.
constexpr float kTrigSnap = 0.00001f;
// lengthdir results whose fraction is below this in magnitude are their integer part.
constexpr float kLengthDirSnap = 0.0001f;
// The epsilon stored when a script asks for 0: an exact comparison of reals is never wanted.
constexpr double kSmallestEpsilon = 1e-11;
// Dividing a draw in 0..4294967295 by this gives at least 0 and strictly less than 1.
constexpr double kTwoTo32 = 4294967296.0;

using Body = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// Releases what the result held (built-in results arrive undefined) and stores a real.
void SetReal(ScriptValue& result, double value) {
  // The old contents are released while kind still describes them; overwriting the payload first
  // would lose whatever it held.
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}
// A float-group result: rounded through a 32-bit float.
void SetFloat(ScriptValue& result, float value) { SetReal(result, static_cast<double>(value)); }
// The sine of kPiFloat is about -0.00000009 and becomes 0 here. The test is on size alone, so a
// truly tiny result is flattened too, while NaN fails the comparison and passes through.
float SnapTrig(float value) { return std::fabs(value) < kTrigSnap ? 0.0f : value; }

// Compiled code passes the registered count; a shorter call (the interpreter, a script object's
// function value) must not make a body read past the argument block, so such a body returns
// without a result.
bool Has(int argc, int needed) { return argc >= needed; }

// A value of array kind with a null arr counts as no array, so code behind this test may follow
// arr.
bool IsArray(const ScriptValue& value) { return value.Kind() == VALUE_ARRAY && value.arr != nullptr; }

// Row * 32000 + column in wrapping 32-bit arithmetic, as compiled code encodes it.
int32_t EncodeIndex(int32_t row, int32_t column) {
  // Row 2, column 5 gives 64005, which FindCell splits back into 2 and 5. A column of 32000 or
  // more runs into the next row: row 0, column 32001 names row 1, column 1. The unsigned casts
  // make overflow wrap, where signed overflow would be undefined.
  return static_cast<int32_t>(static_cast<uint32_t>(row) * static_cast<uint32_t>(kArrayRowStride) +
                              static_cast<uint32_t>(column));
}

// ---------------------------------------------------------------------------------------------
// Type tests: the whole kind word against one code.

template <uint32_t Kind>
void F_IsKind(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // No conversion between kinds takes place: a whole number held as int32 passes is_int32 and
  // fails is_real.
  SetReal(result, args[0].kind == Kind ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------
// Arrays

void F_ArrayLength1D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Staying at 0 covers a missing argument, a value that is no array and an array without rows.
  // Otherwise the answer is the length of row 0, whatever the other rows hold.
  int32_t length = 0;
  if (Has(argc, 1) && IsArray(args[0]) && args[0].arr->rowCount > 0) length = args[0].arr->rows[0].length;
  SetReal(result, length);
}

void F_ArrayLength2D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const int32_t row = Arg_GetInt32(args, 1);
  int32_t length = 0;
  // Both row bounds are tested before rows is indexed; a row that does not exist gives 0 and
  // raises no error.
  if (IsArray(args[0]) && row >= 0 && row < args[0].arr->rowCount) length = args[0].arr->rows[row].length;
  SetReal(result, length);
}

// Counts rows, not cells: an array with one row of 3 cells and one of 5 gives 2.
void F_ArrayHeight2D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, argc == 1 && IsArray(args[0]) ? args[0].arr->rowCount : 0);
}

// The cell at index of an array value, or null. Every index names a cell here, the whole-value
// marker of variable access included (it decodes to a negative row), so a script number can
// never make these built-ins return the array itself.
const ScriptValue* FindCell(const ScriptValue& array, int32_t index) {
  // Division truncates toward zero, so 64005 becomes row 2, column 5, while -1 becomes row 0,
  // column -1. A negative index can therefore show up in the column alone.
  return Array_FindCell(array.arr, index / kArrayRowStride, index % kArrayRowStride);
}

// A counted copy of the cell into result; real 0 when there is none.
bool ReadCell(ScriptValue& result, const ScriptValue& array, int32_t index) {
  if (const ScriptValue* cell = FindCell(array, index)) {
    result = *cell;
    return true;
  }
  // The false return lets F_ArrayGet raise an error for a miss that the other callers accept
  // silently as 0.
  SetReal(result, 0.0);
  return false;
}

void F_ArrayGet(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // A value that is no array leaves the result as it arrived, with no error; only a missing cell
  // of a real array is reported below.
  if (!Has(argc, 2) || !IsArray(args[0])) return;
  const int32_t index = Arg_GetInt32(args, 1);
  if (ReadCell(result, args[0], index)) return;
  const ValueArray& array = *args[0].arr;
  const int32_t row = index / kArrayRowStride;
  // A length of -1 in the message means that the row itself does not exist: index 64005 in an
  // array of one row reports [2,5] out of range [1,-1].
  const int32_t rowLength = row >= 0 && row < array.rowCount ? array.rows[row].length : -1;
  VM_RuntimeError("array_get :: Index [%d,%d] out of range [%d,%d]", row, index % kArrayRowStride, array.rowCount,
                  rowLength);
}

// The checked one-dimensional store of "array_set" and "array_set_pre"; false when refused.
bool StoreChecked(int argc, ScriptValue* args) {
  // argc is tested first so that args[0] is not touched in a call without arguments; such a call
  // gets the same error as a value that is no array.
  if (argc < 1 || !IsArray(args[0])) {
    VM_RuntimeError("array_set :: argument 0 is not an array");
    return false;
  }
  if (argc != 3) {
    VM_RuntimeError("array_set :: takes 3 arguments");
    return false;
  }
  Array_SetElement(&args[0], &args[2], Arg_GetInt32(args, 1));
  return true;
}

void F_ArraySet(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) { StoreChecked(argc, args); }

// Gives the value just stored, whereas F_ArraySetPost gives the one it replaced. A refused store
// leaves the result as it arrived.
void F_ArraySetPre(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (StoreChecked(argc, args)) result = args[2];
}

// The result is the cell before the store (real 0 when there was none). A value that is no
// array raises the indexed read's own error and gives itself; the store then has nowhere to go.
void StorePost(ScriptValue& result, ScriptValue* args, int32_t index, const ScriptValue& value) {
  if (args[0].Kind() != VALUE_ARRAY) {
    VM_RuntimeError("trying to index a variable which is not an array");
    result = args[0];
    return;
  }
  // The old value must be copied out before the store replaces it: with 5 in the cell and 8
  // stored, the result is 5 and the cell ends up as 8.
  ReadCell(result, args[0], index);
  Array_SetElement(&args[0], &value, index);
}

void F_ArraySetPost(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  StorePost(result, args, Arg_GetInt32(args, 1), args[2]);
}

void F_ArrayGet2D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc != 3 || !IsArray(args[0])) return;
  ReadCell(result, args[0], EncodeIndex(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));  // no error
}

bool StoreChecked2D(int argc, ScriptValue* args) {
  if (argc < 1 || !IsArray(args[0])) {
    VM_RuntimeError("array_set_2d :: argument 0 is not an array");
    return false;
  }
  if (argc != 4) {
    VM_RuntimeError("array_set_2d :: takes 4 arguments");
    return false;
  }
  Array_SetElement(&args[0], &args[3], EncodeIndex(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
  return true;
}

void F_ArraySet2D(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) { StoreChecked2D(argc, args); }

void F_ArraySet2DPre(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (StoreChecked2D(argc, args)) result = args[3];
}

void F_ArraySet2DPost(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  StorePost(result, args, EncodeIndex(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)), args[3]);
}

// ---------------------------------------------------------------------------------------------
// Random numbers

double UnitReal() { return static_cast<double>(Random_Next()) / kTwoTo32; }

void F_Random(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Shares Math_Random with native callers, so both advance the generator by one draw, even for an
  // argument of 0.
  SetReal(result, Math_Random(Arg_GetReal(args, 0)));
}

void F_RandomRange(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const double a = Arg_GetReal(args, 0);
  const double b = Arg_GetReal(args, 1);
  // The ends may come in either order: for 10 and 4, lo is 4 and hi is 10, and a unit draw of 0.5
  // gives 7.
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  SetReal(result, lo + UnitReal() * (hi - lo));
}

void F_IRandom(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // An argument of 5 makes m 6 and the result 0..5; -5 makes m -6 and the result -5..0; 0 makes m
  // 1, which leaves just 0.
  const uint64_t n = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  // One wider than n away from 0, so both ends are reachable; wraps rather than overflowing.
  const int64_t m = static_cast<int64_t>(static_cast<int64_t>(n) >= 0 ? n + 1 : n - 1);
  // Scripts receive a real, so a draw beyond 2^53 in size is rounded to the nearest double.
  SetReal(result, static_cast<double>(Random_Int64(m)));
}

void F_IRandomRange(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const int64_t a = Arg_GetInt64(args, 0);
  const int64_t b = Arg_GetInt64(args, 1);
  const int64_t lo = std::min(a, b);
  // Counts the integers from lo to the larger end, both included: 3 and 7 give 5. The subtraction
  // is unsigned because the distance between two int64 values may not fit in an int64.
  const uint64_t width = static_cast<uint64_t>(std::max(a, b)) - static_cast<uint64_t>(lo) + 1;
  // A width of the whole 64-bit range wraps to 0: any 63-bit draw lies inside it.
  const uint64_t draw = width == 0 || width > static_cast<uint64_t>(INT64_MAX)
                            ? static_cast<uint64_t>(Random_Int64(INT64_MAX))
                            : static_cast<uint64_t>(Random_Int64(static_cast<int64_t>(width)));
  // Adding in unsigned arithmetic also works for a negative lo: -3 plus a draw of 4 wraps round to
  // 1.
  SetReal(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + draw)));
}

void F_RandomUseOldVersion(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Just a number above 0 turns the old version on; 0 and negative numbers turn it off.
  Random_UseOldVersion(Arg_GetInt32(args, 0) > 0);
  SetReal(result, 0.0);
}

void F_RandomSetSeed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  Random_SetSeed(static_cast<int32_t>(Arg_GetUInt32(args, 0)));
  SetReal(result, 0.0);
}

void F_RandomGetSeed(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // The cast keeps a seed with its top bit set positive for the script: a held -1 reads as
  // 4294967295. F_RandomSetSeed takes its argument as unsigned for the same reason.
  SetReal(result, static_cast<uint32_t>(Random_GetSeed()));
}

void F_Randomize(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  const uint64_t t = static_cast<uint64_t>(Timing_Time()) + static_cast<uint64_t>(Timing_StartCounter());
  const uint32_t lo = static_cast<uint32_t>(t);
  const uint32_t hi = static_cast<uint32_t>(t >> 32);
  // Folds 64 bits into 32, mixing the sum of the halves with lo whose own 16-bit halves are
  // swapped, so quickly changing low bits also reach the top. With hi 0 and lo 0x00012345 the seed
  // is 0x23442344.
  const uint32_t seed = (hi + lo) ^ ((lo >> 16) & 0xFFFFu) ^ (lo << 16);
  Random_SetSeed(static_cast<int32_t>(seed));
  // The seed is handed back as an unsigned number, so a script can keep it and pass it to
  // random_set_seed to repeat the sequence.
  SetReal(result, seed);
}

void F_Choose(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  // The index must lie in 0..argc - 1, which no draw could satisfy for an empty list; hence the
  // early return. The chosen argument is copied with its own kind, not turned into a real.
  result = args[Random_Int(argc)];
}

// ---------------------------------------------------------------------------------------------
// Rounding and arithmetic

template <double (*Function)(double)>
void F_Real1(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Function is fixed at compile time, so each table row has its own body. Another built-in of one
  // real needs a double-to-double function, a row in a table and a new kRegisteredCount.
  SetReal(result, Function(Arg_GetReal(args, 0)));
}

// Halves go to the even neighbour (the default rounding mode); outside int32 the result is
// the most negative int32.
double RoundHalfEven(double x) { return Real_TruncateToInt32(std::nearbyint(x)); }
// Floor and Ceil stay in double, so large values keep their size, unlike in RoundHalfEven.
// Negatives follow the number line: -1.5 floors to -2 and its ceiling is -1.
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
// The sign is kept: -2.75 gives -0.75, not 0.25.
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
// No range check is made here, unlike in F_Sqrt: 0 gives minus infinity and a negative number
// gives NaN.
double Ln(double x) { return std::log(x); }
// A quotient of two rounded logarithms can land a rounding step away from the whole number for a
// power of two; std::log2 could give scripts different last digits.
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
double DegToRad(double x) { return x * kMathPi / 180.0; }
double RadToDeg(double x) { return x * 180.0 / kMathPi; }

void F_Sqrt(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const double x = Arg_GetReal(args, 0);
  // NaN fails this test and comes out of std::sqrt as NaN; -0.0 is not below 0 either, so just
  // truly negative numbers are reported.
  if (x < 0.0) {
    Error_Report("Cannot apply sqrt to negative number.", false);
    SetReal(result, 0.0);
    return;
  }
  SetReal(result, std::sqrt(x));
}

void F_Power(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  SetReal(result, std::pow(Arg_GetReal(args, 0), Arg_GetReal(args, 1)));
}

void F_LogN(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  // The base comes first and the number second: 2 and 8 give log 8 / log 2, which is 3. A base of
  // 1 divides by 0 and yields an infinity or NaN.
  SetReal(result, std::log(Arg_GetReal(args, 1)) / std::log(Arg_GetReal(args, 0)));
}

// ---------------------------------------------------------------------------------------------
// Trigonometry: the float group

float DegToRadFloat(float degrees) { return degrees * kPiFloat / 180.0f; }
float RadToDegFloat(float radians) { return radians * 180.0f / kPiFloat; }

// These wrappers pass a float, which selects the 32-bit overloads of the standard functions and
// gives F_Trig one signature to be instantiated with.
float SinRad(float x) { return std::sin(x); }
float CosRad(float x) { return std::cos(x); }
float TanRad(float x) { return std::tan(x); }
float SinDeg(float x) { return std::sin(DegToRadFloat(x)); }
float CosDeg(float x) { return std::cos(DegToRadFloat(x)); }
// 90 degrees has no exact float in radians, so the tangent there is a very large finite number
// rather than an infinity.
float TanDeg(float x) { return std::tan(DegToRadFloat(x)); }
float ArcTanRad(float x) { return std::atan(x); }
float ArcTanDeg(float x) { return RadToDegFloat(std::atan(x)); }

template <float (*Function)(float)>
void F_Trig(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // The snap acts on the finished number, so for ArcTanDeg the threshold counts in degrees, and
  // for ArcTanRad in radians.
  SetFloat(result, SnapTrig(Function(Arg_GetFloat(args, 0))));
}

// arcsin and arccos take [-1, 1] only; degrees when InDegrees.
template <bool IsSine, bool InDegrees>
void F_ArcSinCos(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const float x = Arg_GetFloat(args, 0);
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(x >= -1.0f && x <= 1.0f)) {
    Error_Report(IsSine ? "Error in function arcsin()." : "Error in function arccos().", false);
    SetReal(result, 0.0);
    return;
  }
  const float radians = IsSine ? std::asin(x) : std::acos(x);
  SetFloat(result, SnapTrig(InDegrees ? RadToDegFloat(radians) : radians));
}

// The y part is argument 0 and the x part argument 1: 1 and 0 give a quarter turn. Angles run from
// minus to plus half a turn, where F_PointDirection gives no negative ones.
template <bool InDegrees>
void F_ArcTan2(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const float radians = std::atan2(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
  SetFloat(result, SnapTrig(InDegrees ? RadToDegFloat(radians) : radians));
}

// ---------------------------------------------------------------------------------------------
// Geometry

void F_PointDistance(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  // The arguments are x1, y1, x2, y2, so (1,2) and (4,6) give 3 and 4, and a distance of 5. The
  // coordinates are already floats when subtracted, so whole numbers above 2^24 may lose their
  // last unit.
  const float dx = Arg_GetFloat(args, 2) - Arg_GetFloat(args, 0);
  const float dy = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 1);
  SetFloat(result, std::sqrt(dx * dx + dy * dy));
}

void F_PointDistance3D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6)) return;
  // Each point takes three arguments in a row, so the second one starts at index 3.
  const float dx = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 0);
  const float dy = Arg_GetFloat(args, 4) - Arg_GetFloat(args, 1);
  const float dz = Arg_GetFloat(args, 5) - Arg_GetFloat(args, 2);
  SetFloat(result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  const float dx = Arg_GetFloat(args, 2) - Arg_GetFloat(args, 0);
  const float dy = Arg_GetFloat(args, 3) - Arg_GetFloat(args, 1);
  if (dx == 0.0f) {
    // Straight up or down is answered exactly, without the rounding of atan2: a target below gives
    // 270 and one above gives 90. Two equal points give 0.
    SetFloat(result, dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f);
    return;
  }
  // y points down on the screen, so the angle of atan2 runs clockwise and is mirrored.
  const float d = RadToDegFloat(std::atan2(dy, dx));
  // Mirrors and shifts in one step: down and to the right, atan2 gives 45 and the result is 315;
  // up and to the right, -45 becomes 45. Subtracting from 0, instead of negating, keeps a zero
  // angle from becoming -0.
  SetFloat(result, d <= 0.0f ? 0.0f - d : 360.0f - d);
}

// A result whose fraction is below kLengthDirSnap in magnitude becomes its integer part.
float SnapLengthDir(float value) {
  // Works toward zero only: 3.00005 becomes 3, but 2.99995 has the integer part 2 and stays as it
  // is. Adding 0.0f turns the -0 that truncating a tiny negative leaves into plain 0.
  const float whole = std::trunc(value);
  return std::fabs(value - whole) < kLengthDirSnap ? whole + 0.0f : value;
}

void F_LengthDirX(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  SetFloat(result, SnapLengthDir(Arg_GetFloat(args, 0) * std::cos(DegToRadFloat(Arg_GetFloat(args, 1)))));
}

void F_LengthDirY(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  // Negated because y grows downward, in step with F_PointDirection: length 10 at 90 degrees gives
  // -10, which is up.
  SetFloat(result, SnapLengthDir(-Arg_GetFloat(args, 0) * std::sin(DegToRadFloat(Arg_GetFloat(args, 1)))));
}

void F_DotProduct(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 4)) return;
  // Calculated in double with no rounding through float, unlike the normalised version. The first
  // vector is arguments 0 and 1, the second 2 and 3.
  SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 2) + Arg_GetReal(args, 1) * Arg_GetReal(args, 3));
}

void F_DotProduct3D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 6)) return;
  SetReal(result, Arg_GetReal(args, 0) * Arg_GetReal(args, 3) + Arg_GetReal(args, 1) * Arg_GetReal(args, 4) +
                      Arg_GetReal(args, 2) * Arg_GetReal(args, 5));
}

// Dot product of two float vectors of Dims components over the product of their lengths.
template <int Dims>
void F_DotProductNormalised(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2 * Dims)) return;
  float dot = 0.0f, lengthA = 0.0f, lengthB = 0.0f;
  // The second vector starts at argument Dims, directly after the first; this is why 2 * Dims
  // arguments are required.
  for (int i = 0; i < Dims; ++i) {
    const float a = Arg_GetFloat(args, i);
    const float b = Arg_GetFloat(args, Dims + i);
    dot += a * b;
    lengthA += a * a;
    lengthB += b * b;
  }
  // lengthA and lengthB are squared lengths until the roots are taken here. (3,4) and (4,3) give
  // 24 / (5 * 5) = 0.96; a vector of length 0 makes this 0 / 0, which is NaN.
  SetFloat(result, dot / (std::sqrt(lengthA) * std::sqrt(lengthB)));
}

void F_AngleDifference(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const float difference = Arg_GetFloat(args, 0) - Arg_GetFloat(args, 1);
  // The inner fmod leaves a value between -360 and 360, and adding 540 makes it positive, so the
  // outer one cannot return a negative. The result is at least -180 and below 180: 10 and 350 go
  // -340, 200, 20, while exactly half a turn gives -180.
  SetFloat(result, std::fmod(std::fmod(difference, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

// ---------------------------------------------------------------------------------------------
// Statistics and selection

// Index of the argument whose real is smallest (Larger: largest); the earliest wins ties.
template <bool Larger>
int PickIndex(int count, double (*realOf)(int, const void*), const void* source) {
  // Entry 0 is read unconditionally, so count must be at least 1; F_MinMax and PickInto deal with
  // empty lists before calling.
  int best = 0;
  double bestReal = realOf(0, source);
  for (int i = 1; i < count; ++i) {
    const double real = realOf(i, source);
    // The strict comparison keeps the earlier of two equals. A NaN cannot replace the current
    // best, but a NaN in entry 0 stays best because nothing compares as better.
    if (Larger ? real > bestReal : real < bestReal) {
      best = i;
      bestReal = real;
    }
  }
  return best;
}

// ArgReal and PointedReal let one search serve two layouts: a contiguous argument block, and a
// list of pointers to separate values. The source pointer must match the reader passed with it.
double ArgReal(int i, const void* args) { return Arg_GetReal(static_cast<const ScriptValue*>(args), i); }
double PointedReal(int i, const void* values) { return Arg_GetReal(static_cast<ScriptValue* const*>(values)[i], 0); }

template <bool Larger>
void F_MinMax(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  // The winning argument itself is copied, so its kind survives: the smaller of an int64 3 and a
  // real 5 is the int64 3.
  result = args[PickIndex<Larger>(argc, ArgReal, args)];
}

template <bool Larger>
void F_MinMax3(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  // The count is fixed at 3, so arguments after the third play no part.
  F_MinMax<Larger>(result, self, other, 3, args);
}

void F_Mean(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  double sum = 0.0;
  for (int i = 0; i < argc; ++i) sum += Arg_GetReal(args, i);
  // An empty list gives 0 instead of dividing by 0.
  SetReal(result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc <= 0) {
    SetReal(result, 0.0);
    return;
  }
  std::vector<double> reals(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) reals[i] = Arg_GetReal(args, i);
  // A strict order even with NaN among the values (NaN sorts last), so the sort stays defined.
  std::sort(reals.begin(), reals.end(), [](double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); });
  // An even count takes the upper of the two middle values and does not average them: 1, 2, 3, 4
  // give 3.
  SetReal(result, reals[argc / 2]);
}

void F_Clamp(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const double x = Arg_GetReal(args, 0);
  const double lo = Arg_GetReal(args, 1);
  const double hi = Arg_GetReal(args, 2);
  // The upper limit is applied last, so it wins when the limits are crossed: 5 with limits 10 and
  // 1 is raised to 10, then cut to 1. A NaN x fails the comparison and becomes lo.
  const double atLeastLo = x > lo ? x : lo;
  SetReal(result, hi < atLeastLo ? hi : atLeastLo);
}

void F_Lerp(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const double a = Arg_GetReal(args, 0);
  // The amount is not limited to 0..1: from 10 to 20, 0.5 gives 15 and 1.5 gives 25.
  SetReal(result, a + Arg_GetReal(args, 2) * (Arg_GetReal(args, 1) - a));
}

// ---------------------------------------------------------------------------------------------
// Conversions

void F_ToReal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  SetReal(result, ScriptValue_GetReal(&args[0]));
}

void F_ToInt64(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // The number is read before result is released, so the order holds even if both are the same
  // slot. Keeping it in i64 preserves digits that a real would round away above 2^53.
  const int64_t value = ScriptValue_GetInt64(&args[0]);
  ScriptValue_FreeToUndefined(&result);
  result.i64 = value;
  result.kind = VALUE_INT64;
}

// A pointer value holding the number: callers may compare it or hand it on, never follow it.
void F_ToPtr(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const intptr_t value = ScriptValue_GetPtr(&args[0]);
  ScriptValue_FreeToUndefined(&result);
  result.i64 = static_cast<int64_t>(value);
  result.kind = VALUE_PTR;
}

void F_ToString(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  char* const text = Value_ToNewText(&args[0]);
  ScriptValue_SetString(&result, text);
  // This body owns the text from Value_ToNewText and may free it only after ScriptValue_SetString
  // has read it.
  Code_Free(text);
}

// ---------------------------------------------------------------------------------------------
// Epsilon

void F_MathSetEpsilon(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const double epsilon = Arg_GetReal(args, 0);
  // Values outside the range, 1 itself and NaN leave the current epsilon unchanged without an
  // error; the negated form is what catches NaN.
  if (!(epsilon >= 0.0 && epsilon < 1.0)) return;
  g_MathEpsilon = epsilon == 0.0 ? kSmallestEpsilon : epsilon;
}

void F_MathGetEpsilon(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, g_MathEpsilon);
}

// An argc of -1 marks the bodies that loop over or pick from however many arguments they get, such
// as F_Mean and F_Choose.
struct Registration {
  const char* name;
  Body body;
  int argc;
};

// Rows before the string built-ins, which Function_String registers at their place.
constexpr Registration kHead[] = {
    {"is_bool", F_IsKind<VALUE_BOOL>, 1},
    {"is_real", F_IsKind<VALUE_REAL>, 1},
    {"is_string", F_IsKind<VALUE_STRING>, 1},
    {"is_array", F_IsKind<VALUE_ARRAY>, 1},
    {"is_undefined", F_IsKind<VALUE_UNDEFINED>, 1},
    {"is_int32", F_IsKind<VALUE_INT32>, 1},
    {"is_int64", F_IsKind<VALUE_INT64>, 1},
    {"is_ptr", F_IsKind<VALUE_PTR>, 1},
    {"is_vec3", F_IsKind<VALUE_VEC3>, 1},
    {"is_vec4", F_IsKind<VALUE_VEC4>, 1},
    {"is_matrix", F_IsKind<VALUE_MATRIX>, 1},
    {"array_length_1d", F_ArrayLength1D, 1},
    {"array_length_2d", F_ArrayLength2D, 2},
    {"array_height_2d", F_ArrayHeight2D, 1},
    {"array_get", F_ArrayGet, 2},
    {"array_set", F_ArraySet, 3},
    {"array_set_pre", F_ArraySetPre, 3},
    {"array_set_post", F_ArraySetPost, 3},
    {"array_get_2D", F_ArrayGet2D, 2},
    {"array_set_2D", F_ArraySet2D, 3},
    {"array_set_2D_pre", F_ArraySet2DPre, 3},
    {"array_set_2D_post", F_ArraySet2DPost, 3},
    {"random", F_Random, 1},
    {"random_range", F_RandomRange, 2},
    {"irandom", F_IRandom, 1},
    {"irandom_range", F_IRandomRange, 2},
    {"random_use_old_version", F_RandomUseOldVersion, 1},
    {"random_set_seed", F_RandomSetSeed, 1},
    {"random_get_seed", F_RandomGetSeed, 0},
    {"randomize", F_Randomize, 0},
    {"abs", F_Real1<Math_Abs>, 1},
    {"round", F_Real1<RoundHalfEven>, 1},
    {"floor", F_Real1<Floor>, 1},
    {"ceil", F_Real1<Ceil>, 1},
    {"sign", F_Real1<Math_Sign>, 1},
    {"frac", F_Real1<Frac>, 1},
    {"sqrt", F_Sqrt, 1},
    {"sqr", F_Real1<Sqr>, 1},
    {"exp", F_Real1<Exp>, 1},
    {"ln", F_Real1<Ln>, 1},
    {"log2", F_Real1<Log2>, 1},
    {"log10", F_Real1<Log10>, 1},
    {"sin", F_Trig<SinRad>, 1},
    {"cos", F_Trig<CosRad>, 1},
    {"tan", F_Trig<TanRad>, 1},
    {"arcsin", F_ArcSinCos<true, false>, 1},
    {"arccos", F_ArcSinCos<false, false>, 1},
    {"arctan", F_Trig<ArcTanRad>, 1},
    {"arctan2", F_ArcTan2<false>, 2},
    {"dsin", F_Trig<SinDeg>, 1},
    {"dcos", F_Trig<CosDeg>, 1},
    {"dtan", F_Trig<TanDeg>, 1},
    {"darcsin", F_ArcSinCos<true, true>, 1},
    {"darccos", F_ArcSinCos<false, true>, 1},
    {"darctan", F_Trig<ArcTanDeg>, 1},
    {"darctan2", F_ArcTan2<true>, 2},
    {"degtorad", F_Real1<DegToRad>, 1},
    {"radtodeg", F_Real1<RadToDeg>, 1},
    {"power", F_Power, 2},
    {"logn", F_LogN, 2},
    {"min", F_MinMax<false>, -1},
    {"max", F_MinMax<true>, -1},
    {"min3", F_MinMax3<false>, 3},
    {"max3", F_MinMax3<true>, 3},
    {"mean", F_Mean, -1},
    {"median", F_Median, -1},
    {"choose", F_Choose, -1},
    {"clamp", F_Clamp, 3},
    {"lerp", F_Lerp, 3},
    {"real", F_ToReal, 1},
    {"string", F_ToString, 1},
    {"int64", F_ToInt64, 1},
    {"ptr", F_ToPtr, 1},
};

// These rows follow the string built-ins; moving one to kHead would change its place in the
// registration order.
constexpr Registration kTail[] = {
    {"point_distance", F_PointDistance, 4},
    {"point_direction", F_PointDirection, 4},
    {"lengthdir_x", F_LengthDirX, 2},
    {"lengthdir_y", F_LengthDirY, 2},
    {"point_distance_3d", F_PointDistance3D, 6},
    {"dot_product", F_DotProduct, 4},
    {"dot_product_normalised", F_DotProductNormalised<2>, 4},
    {"dot_product_3d", F_DotProduct3D, 6},
    {"dot_product_3d_normalised", F_DotProductNormalised<3>, 6},
    {"math_set_epsilon", F_MathSetEpsilon, 1},
    {"math_get_epsilon", F_MathGetEpsilon, 0},
    {"angle_difference", F_AngleDifference, 1},  // reads two arguments
};

// Adding or removing a row means changing this number too, or the build stops. The string
// built-ins count toward it through kStringBuiltinCount.
constexpr int kRegisteredCount = 108;
static_assert(std::size(kHead) + kStringBuiltinCount + std::size(kTail) == kRegisteredCount,
              "the module registers 108 built-ins");

}  // namespace

// Takes two draws in a fixed order, low half first, and does so even when m is 0, so a call
// advances the generator equally for every m. Swapping the draws would change what a given seed
// produces.
int64_t Random_Int64(int64_t m) {
  const uint64_t low = Random_Next();
  const uint64_t high = Random_Next() & 0x7FFFFFFFu;
  const uint64_t r = (high << 32) | low;
  // |m| as unsigned also holds |INT64_MIN|; the remainder is below 2^63, so it fits.
  const uint64_t range = m < 0 ? 0 - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
  // A range of 0 has no remainder to take, and the modulo below would divide by zero.
  if (range == 0) return 0;
  const int64_t remainder = static_cast<int64_t>(r % range);
  // The result takes the sign of m and stays closer to 0 than m: with r 20, an m of 6 gives 2 and
  // an m of -6 gives -2.
  return m < 0 ? -remainder : remainder;
}

// A negative x gives results between x and 0, as the unit draw only scales it.
double Math_Random(double x) { return x * UnitReal(); }
double Math_Abs(double x) { return std::fabs(x); }
// Compares exactly, without g_MathEpsilon, so the tiniest positive number gives 1; NaN fails both
// tests and ends at -1.
double Math_Sign(double x) { return x > 0.0 ? 1.0 : x == 0.0 ? 0.0 : -1.0; }

double Math_Cos(double x) {
  const double c = std::cos(x);
  // Snaps like SnapTrig but in double, so the cosine of a quarter turn is exactly 0; results may
  // differ in the last digits from the script's "cos", which goes through float.
  return std::fabs(c) < 0.00001 ? 0.0 : c;
}

namespace {
// The native counterpart of F_MinMax: values lists pointers instead of a block, and each of the
// first count pointers is followed, so none may be null. The winner is copied with its own kind,
// and an empty list gives 0.
template <bool Larger>
void PickInto(ScriptValue* result, int count, ScriptValue** values) {
  if (count <= 0) {
    SetReal(*result, 0.0);
    return;
  }
  *result = *values[PickIndex<Larger>(count, PointedReal, values)];
}
}  // namespace

void Math_Min(ScriptValue* result, int count, ScriptValue** values) { PickInto<false>(result, count, values); }
void Math_Max(ScriptValue* result, int count, ScriptValue** values) { PickInto<true>(result, count, values); }

void InitMathFunctions() {
  for (const Registration& row : kHead) Code_Function_Add(row.name, row.body, row.argc);
  Function_String_Register();
  for (const Registration& row : kTail) Code_Function_Add(row.name, row.body, row.argc);
}
