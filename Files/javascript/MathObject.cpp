// The Math object: eight constants and eighteen functions, each answering a real.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Files/Code/RuntimeRandom.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/LibrarySupport.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/StandardObjects.h"

namespace {
namespace math_object {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ToNumber of the argument; a failed conversion throws TypeError "NoMessage". False when the
// routine ends there.
bool NumberOf(const ScriptValue* value, double* number) {
  const int code = JSLib::Number(value, number);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

// A routine of one argument: NaN without one.
template <double (*kFunction)(double)>
void Unary(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  double x = kNaN;
  if (argc > 0 && !NumberOf(&args[0], &x)) return;
  JSLib::SetReal(result, argc > 0 ? kFunction(x) : kNaN);
}

double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Atan(double x) { return std::atan(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

// To the nearest integer, ties to the even one, as the processor rounds: an integer of the 32-bit
// range is that integer (so -0.4 gives +0); NaN, the infinities and the values past the range,
// which no 32-bit integer holds, are rounded as doubles.
double Round(double x) {
  const double rounded = std::nearbyint(x);
  if (rounded >= INT32_MIN && rounded <= INT32_MAX) return static_cast<double>(static_cast<int32_t>(rounded));
  return rounded;
}

void Atan2(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 2) return JSLib::SetReal(result, kNaN);
  double y = 0;
  double x = 0;
  if (!NumberOf(&args[0], &y) || !NumberOf(&args[1], &x)) return;
  JSLib::SetReal(result, std::atan2(y, x));
}

// max (kLarger) and min: a NaN argument replaces the running value, after which no comparison
// succeeds; between the zeros the first seen stays.
template <bool kLarger>
void Extreme(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  double running = kLarger ? -kInfinity : kInfinity;
  for (int i = 0; i < argc; ++i) {
    double x = 0;
    if (!NumberOf(&args[i], &x)) return;
    if (std::isnan(x) || (kLarger ? x > running : x < running)) running = x;
  }
  JSLib::SetReal(result, running);
}

bool IsOddInteger(double y) { return std::isfinite(y) && std::trunc(y) == y && std::fmod(y, 2.0) != 0; }

// The special cases of ECMAScript's Math.pow before the library's pow.
double Pow(double x, double y) {
  if (std::isnan(y)) return kNaN;
  if (y == 0) return 1;
  if (std::isnan(x)) return kNaN;
  if (std::isinf(y)) {
    const double magnitude = std::fabs(x);
    if (magnitude == 1) return kNaN;
    return (magnitude > 1) == (y > 0) ? kInfinity : 0.0;
  }
  if (x == kInfinity) return y > 0 ? kInfinity : 0.0;
  if (x == -kInfinity) {
    if (y > 0) return IsOddInteger(y) ? -kInfinity : kInfinity;
    return IsOddInteger(y) ? -0.0 : 0.0;
  }
  if (x == 0 && !std::signbit(x)) return y > 0 ? 0.0 : kInfinity;
  if (x == 0) {
    if (y > 0) return IsOddInteger(y) ? -0.0 : 0.0;
    return IsOddInteger(y) ? -kInfinity : kInfinity;
  }
  if (x < 0 && std::trunc(y) != y) return kNaN;
  return std::pow(x, y);
}

void PowRoutine(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 2) return JSLib::SetReal(result, kNaN);
  double y = 0;
  double x = 0;
  if (!NumberOf(&args[1], &y) || !NumberOf(&args[0], &x)) return;
  JSLib::SetReal(result, Pow(x, y));
}

// The runtime library's generator: 0 and 1 are both possible.
void Random(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  JSLib::SetReal(result, static_cast<double>(RuntimeRandom_Next()) / kRuntimeRandomMax);
}

void Build() {
  QXObjectBase* const math = JSLib::NewPrototype("Math");
  const struct {
    const char* name;
    double value;
  } constants[] = {{"E", 2.718281828459045},        {"LN10", 2.302585092994046},    {"LN2", 0.6931471805599453},
                   {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
                   {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
  for (const auto& c : constants) math->SetPropertyReal(c.name, c.value, 0);
  const struct {
    const char* name;
    BuiltinFunctionBody routine;
  } functions[] = {{"abs", Unary<Abs>},     {"acos", Unary<Acos>}, {"asin", Unary<Asin>},   {"atan", Unary<Atan>},
                   {"atan2", Atan2},        {"ceil", Unary<Ceil>}, {"cos", Unary<Cos>},     {"exp", Unary<Exp>},
                   {"floor", Unary<Floor>}, {"log", Unary<Log>},   {"max", Extreme<true>},  {"min", Extreme<false>},
                   {"pow", PowRoutine},     {"random", Random},    {"round", Unary<Round>}, {"sin", Unary<Sin>},
                   {"sqrt", Unary<Sqrt>},   {"tan", Unary<Tan>}};
  for (const auto& f : functions) JSLib::SetFunction(math, f.name, f.routine, 0, 0);
  if (QXObjectBase* const global = Variable_GlobalObject()) global->SetPropertyObject("Math", math, 0);
}

}  // namespace math_object
}  // namespace

void JS_InitMath() { math_object::Build(); }
