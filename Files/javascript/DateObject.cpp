// Date objects on time values (the calendar arithmetic, the date text reader, the constructor and
// toISOString; the other Date.prototype methods are named but not provided) and the RegExp shell,
// whose every use is unimplemented.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/LibrarySupport.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/StandardObjects.h"
#include "Files/javascript/Startup.h"

namespace {
namespace date_object {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// The largest time value a Date holds, either way: 100,000,000 days.
constexpr double kMaxTime = 8.64e15;
// Days before each month of a common year.
constexpr double kMonthStartDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 303, 334};

// The arithmetic's answer for an invalid time.
const double kDateNaN = [] {
  // All exponent bits set with a non-zero fraction make this a NaN, so the Finite checks in the
  // later steps pass the invalid state along.
  const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}();

bool Finite(double a) { return std::isfinite(a); }

// Flooring puts times before 1970 in the right day: -1 ms belongs to day -1, where truncation
// would give day 0.
double Day(double t) { return std::floor(t / kMsPerDay); }

// 1 in a leap year, else 0.
double LeapOf(double year) { return Date_DaysInYear(year) == 366 ? 1 : 0; }

// Zero-based: 1 January is 0, and 31 December is 364, or 365 in a leap year.
double DayWithinYear(double t) { return Day(t) - Date_DayFromYear(Date_YearFromTime(t)); }

// The remainder of a by b with the sign of b (b > 0): 0 <= result < b.
double FlooredRemainder(double a, double b) {
  // fmod takes the sign of a, so -1 by 1000 leaves -1, and adding b turns it into 999.
  const double r = std::fmod(a, b);
  return r < 0 ? r + b : r;
}

// The clock is read in whole seconds, so the milliseconds of the current time are 0.
double Now() { return static_cast<double>(std::time(nullptr)) * kMsPerSecond; }

// The two-digit years 0..99 are 1900 onward.
double FullYear(double year) { return !std::isnan(year) && year >= 0 && year <= 99 ? year + 1900 : year; }

// The time of the parts (year, month, date, hours, minutes, seconds, milliseconds) given as
// arguments, read as reals; a missing date is 1, the later parts 0.
double TimeOfParts(int argc, ScriptValue* args) {
  // The defaults stand for parts that were not passed. The month counts from 0, so its default is
  // January, while the date counts from 1. Arguments after the seventh are ignored.
  double parts[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < argc && i < 7; ++i) parts[i] = Arg_GetReal(args, i);
  const double day = Date_MakeDay(FullYear(parts[0]), parts[1], parts[2]);
  const double time = Date_MakeTime(parts[3], parts[4], parts[5], parts[6]);
  return Date_TimeClip(Date_MakeDate(day, time));
}

// Reads the fields of the date layout in order: a separator or a run of digits at a time, the
// first that does not fit ending the reading. It never looks past the text's terminator.
class DateReader {
 public:
  // Keeps only a pointer, so the text has to outlive the reader.
  explicit DateReader(const char* text) : m_at(text) {}
  bool Separator(char c) {
    // A mismatch clears m_reading, and from then on the other calls fail too, without moving the
    // position.
    if (!m_reading || *m_at != c) return m_reading = false;
    ++m_at;
    return true;
  }
  bool Sign(double* sign) {
    if (!m_reading || (*m_at != '+' && *m_at != '-')) return m_reading = false;
    *sign = *m_at++ == '-' ? -1 : 1;
    return true;
  }
  // A field is taken only whole.
  bool Digits(int count, double* field) {
    if (!m_reading) return false;
    double value = 0;
    for (int i = 0; i < count; ++i) {
      // The terminator is not a digit, so a short text stops the loop there. The position and the
      // field are changed only after the whole run matched, which leaves the caller's default in
      // place on failure.
      if (m_at[i] < '0' || m_at[i] > '9') return m_reading = false;
      value = value * 10 + (m_at[i] - '0');
    }
    m_at += count;
    *field = value;
    return true;
  }

 private:
  const char* m_at;
  // Once false it stays false; a new reader is needed to start over.
  bool m_reading = true;
};

void JS_DateNow(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { JSLib::SetReal(result, Now()); }

// Takes the same parts and defaults as TimeOfParts, but answers with the time value as a number
// instead of making a Date object.
void JS_DateUTC(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  double parts[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < argc && i < 7; ++i) parts[i] = Arg_GetReal(args, i);
  const double day = Date_MakeDay(FullYear(parts[0]), parts[1], parts[2]);
  const double time = Date_MakeTime(parts[3], parts[4], parts[5], parts[6]);
  const double value = Finite(day) && Finite(time) ? day * kMsPerDay + time : kDateNaN;
  JSLib::SetReal(result, Date_TimeClip(value));
}

// The ISO text of the receiver's time value, in UTC with the remainders floored so that times
// before 1970 read as calendar fields. A receiver without a time value, or an invalid or
// out-of-range one, throws RangeError.
void JS_DateToISOString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  const ScriptValue* const primitive = JSLib::PrimitiveValue(JSLib::ThisObject(self));
  if (primitive == nullptr) return JS_ThrowRangeError("NoMessage");
  // A stored value that is not a real is treated as an invalid time and is refused by the check
  // below.
  const double t = primitive->Kind() == VALUE_REAL ? primitive->real : kDateNaN;
  if (!Finite(t) || std::fabs(t) > kMaxTime) return JS_ThrowRangeError("NoMessage");
  // Each unit is floored before its remainder is taken. For t = -1 this gives 999 ms, 59 s, 59 min
  // and 23 h, and the calendar functions give 1969, 12 and 31, so the text is
  // 1969-12-31T23:59:59.999Z.
  const int milliseconds = static_cast<int>(FlooredRemainder(t, kMsPerSecond));
  const int seconds = static_cast<int>(FlooredRemainder(std::floor(t / kMsPerSecond), 60));
  const int minutes = static_cast<int>(FlooredRemainder(std::floor(t / kMsPerMinute), 60));
  const int hours = static_cast<int>(FlooredRemainder(std::floor(t / kMsPerHour), 24));
  const int year = static_cast<int>(Date_YearFromTime(t));
  // Date_MonthFromTime counts from 0, the ISO text from 1.
  const int month = static_cast<int>(Date_MonthFromTime(t)) + 1;
  const int date = static_cast<int>(Date_DateFromTime(t));
  char text[1024];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, date, hours, minutes, seconds,
                milliseconds);
  JSLib::SetText(result, text);
}

void BuildDate() {
  QXObjectBase* const prototype = JSLib::NewPrototype("Date");
  // Kept globally because JS_NewDateObject links new dates to it; dates made before this step get
  // no prototype.
  g_JSDatePrototype = prototype;
  for (const char* name : {"toString",
                           "toDateString",
                           "toTimeString",
                           "toLocaleString",
                           "toLocaleDateString",
                           "toLocaleTimeString",
                           "valueOf",
                           "getTime",
                           "getFullYear",
                           "getUTCFullYear",
                           "getMonth",
                           "getUTCMonth",
                           "getDate",
                           "getUTCDate",
                           "getDay",
                           "getUTCDay",
                           "getHours",
                           "getUTCHours",
                           "getMinutes",
                           "getUTCMinutes",
                           "getSeconds",
                           "getUTCSeconds",
                           "getMilliseconds",
                           "getUTCMilliseconds",
                           "getTimezoneOffset",
                           "setTime",
                           "setMilliseconds",
                           "setUTCMilliseconds",
                           "setSeconds",
                           "setUTCSeconds",
                           "setMinutes",
                           "setUTCMinutes",
                           "setHours",
                           "setUTCHours",
                           "setDate",
                           "setUTCDate",
                           "setMonth",
                           "setUTCMonth",
                           "setFullYear",
                           "setUTCFullYear",
                           "toUTCString"}) {
    // These names exist as functions, so looking one up succeeds, but a call goes to
    // JS_Unimplemented.
    JSLib::SetFunction(prototype, name, JS_Unimplemented, 0, JSLib::kWC);
  }
  JSLib::SetFunction(prototype, "toISOString", JS_DateToISOString, 0, JSLib::kWC);
  JSLib::SetFunction(prototype, "toJSON", JS_Unimplemented, 0, JSLib::kWC);
  QXObjectBase* const constructor = JS_NewNativeFunction(JS_DateCall, 7, false);
  // The constructor has two routines: a plain call runs JS_DateCall and answers with text, while
  // construction runs JS_DateConstruct and answers with an object.
  JS_SetConstructRoutine(constructor, JS_DateConstruct);
  JSLib::SetFunction(constructor, "now", JS_DateNow, 0, 0);
  JSLib::SetFunction(constructor, "UTC", JS_DateUTC, 7, 0);
  // The constructor reads a single string argument with this same routine, so both ways of parsing
  // a text agree.
  JSLib::SetFunction(constructor, "parse", Date_ParseText, 0, 0);
  JSLib::Publish("Date", constructor, prototype, JSLib::kWC);
}

// Publishes the names only: the prototype methods, the plain call and the construction all lead to
// JS_Unimplemented.
void BuildRegExp() {
  QXObjectBase* const prototype = JSLib::NewPrototype("RegExp");
  g_JSRegExpPrototype = prototype;
  for (const char* name : {"toString", "exec", "test"})
    JSLib::SetFunction(prototype, name, JS_Unimplemented, 0, JSLib::kWC);
  QXObjectBase* const constructor = JS_NewNativeFunction(JS_Unimplemented, 0, false);
  JS_SetConstructRoutine(constructor, JS_Unimplemented);
  JSLib::Publish("RegExp", constructor, prototype, JSLib::kWC);
}

}  // namespace date_object
}  // namespace

// The Gregorian rule: 2024 has 366 days, 1900 has 365 because it divides by 100 but not by 400,
// and 2000 has 366.
double Date_DaysInYear(double year) {
  if (std::fmod(year, 4) != 0) return 365;
  if (std::fmod(year, 100) == 0 && std::fmod(year, 400) != 0) return 365;
  return 366;
}

// The day number of 1 January, with 1970 as day 0. The offsets make a leap day count from the
// following year on: 1973 gives 365 * 3 + 1 = 1096, and 2001 gives 11315 + 8 - 1 + 1 = 11323.
double Date_DayFromYear(double year) {
  return 365 * (year - 1970) + std::floor((year - 1969) / 4) - std::floor((year - 1901) / 100) +
         std::floor((year - 1601) / 400);
}

double Date_TimeFromYear(double year) { return Date_DayFromYear(std::floor(year)) * date_object::kMsPerDay; }

double Date_YearFromTime(double t) {
  if (!date_object::Finite(t)) return date_object::kDateNaN;
  // From the year of the mean Gregorian length, then to the exact one: the answer is the largest
  // year whose start is not after t. A few steps settle it; beyond any clipped time the years
  // are too far apart in a double to step through.
  double year = std::floor(t / (365.2425 * date_object::kMsPerDay)) + 1970;
  // The estimate can be a year late: 31 December 2096 is day 46386, which divides to just over 127
  // and suggests 2097, but that year starts on day 46387.
  for (int step = 0; step < 4 && Date_TimeFromYear(year) > t; ++step) year -= 1;
  // It can also be a year early: 1 January 1971 is day 365, just under one mean year, so the
  // estimate is 1970 and one step up corrects it.
  for (int step = 0; step < 4 && Date_TimeFromYear(year + 1) <= t; ++step) year += 1;
  return year;
}

// The month from 0 to 11, or -1 when the time is not finite: a NaN day fails the comparisons and
// reaches the last line.
double Date_MonthFromTime(double t) {
  const double d = date_object::DayWithinYear(t);
  const double leap = date_object::LeapOf(Date_YearFromTime(t));
  if (d >= 0 && d < 31) return 0;
  if (d < 31) return -1;
  // The first day number after each month from February to December in a common year. January is
  // handled above because the leap day does not move its end.
  const double ends[11] = {59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  for (int month = 1; month <= 11; ++month) {
    if (d < ends[month - 1] + leap) return month;
  }
  return -1;
}

// Subtracts one less than the month's first day number, so dates start at 1. The leap day shifts
// months from March on: day 59 is 29 February in a leap year (59 - 30) and 1 March in a common one
// (59 - 58).
double Date_DateFromTime(double t) {
  const double d = date_object::DayWithinYear(t);
  const double leap = date_object::LeapOf(Date_YearFromTime(t));
  switch (static_cast<int>(Date_MonthFromTime(t))) {
    case 0:
      return d + 1;
    case 1:
      return d - 30;
    case 2:
      return d - 58 - leap;
    case 3:
      return d - 89 - leap;
    case 4:
      return d - 119 - leap;
    case 5:
      return d - 150 - leap;
    case 6:
      return d - 180 - leap;
    case 7:
      return d - 211 - leap;
    case 8:
      return d - 242 - leap;
    case 9:
      return d - 272 - leap;
    case 10:
      return d - 303 - leap;
    // December. An invalid time also lands here, as month -1, and stays NaN because its day is
    // NaN.
    default:
      return d - 333 - leap;
  }
}

// Parts beyond their usual range are not refused but carry over: hour 25 gives 90000000 ms, which
// runs into the next day once the day is added.
double Date_MakeTime(double hour, double minute, double second, double millisecond) {
  if (!date_object::Finite(hour) || !date_object::Finite(minute) || !date_object::Finite(second) ||
      !date_object::Finite(millisecond))
    return date_object::kDateNaN;
  return std::floor(hour) * date_object::kMsPerHour + std::floor(minute) * date_object::kMsPerMinute +
         std::floor(second) * date_object::kMsPerSecond + std::floor(millisecond);
}

double Date_MakeDay(double year, double month, double date) {
  if (!date_object::Finite(year) || !date_object::Finite(month) || !date_object::Finite(date))
    return date_object::kDateNaN;
  const double m = std::floor(month);
  // Months outside 0..11 move the year: 2024 with month 14 becomes March 2025, and month -1
  // becomes December of the year before.
  const double ym = std::floor(year) + std::floor(m / 12);
  const int mn = static_cast<int>(date_object::FlooredRemainder(m, 12));
  double t = Date_TimeFromYear(ym) + date_object::kMonthStartDays[mn] * date_object::kMsPerDay;
  // The month table is for common years, so from March on a leap year needs one more day. For 1
  // March 2024 that is 19723 + 59 + 1 = 19783.
  if (mn >= 2 && Date_DaysInYear(ym) == 366) t += date_object::kMsPerDay;
  // The date counts from 1, hence the -1. It is not limited to the month's length, so date 0 is
  // the last day of the month before.
  return std::floor(t / date_object::kMsPerDay) + std::floor(date) - 1;
}

double Date_MakeDate(double day, double time) {
  if (!date_object::Finite(day) || !date_object::Finite(time)) return date_object::kDateNaN;
  return day * date_object::kMsPerDay + time;
}

double Date_TimeClip(double t) {
  // The limit itself is still accepted; anything beyond it, NaN and the infinities become the
  // invalid time.
  if (!date_object::Finite(t) || std::fabs(t) > date_object::kMaxTime) return date_object::kDateNaN;
  return std::floor(t);
}

void Date_ParseText(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  if (argc > 0 && JSLib::Text(&args[0], &text) != 0) text.clear();
  // Fields that are not reached keep these values, so "2020-05" means 1 May 2020 at midnight.
  double year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
  double sign = 1, offsetHours = 0, offsetMinutes = 0;
  date_object::DateReader reader(text.c_str());
  // Each field is read only when everything before it was.
  (void)(reader.Digits(4, &year) && reader.Separator('-') && reader.Digits(2, &month) && reader.Separator('-') &&
         reader.Digits(2, &day) && reader.Separator('T') && reader.Digits(2, &hour) && reader.Separator(':') &&
         reader.Digits(2, &minute) && reader.Separator(':') && reader.Digits(2, &second) && reader.Separator(':') &&
         reader.Digits(3, &millisecond) && reader.Sign(&sign) && reader.Digits(2, &offsetHours) &&
         reader.Separator(':') && reader.Digits(2, &offsetMinutes));
  // The text counts months from 1, Date_MakeDay from 0.
  const double date = Date_MakeDay(year, month - 1, day);
  const double time = Date_MakeTime(hour, minute, second, millisecond);
  const double value = date_object::Finite(date) && date_object::Finite(time) ? date * date_object::kMsPerDay + time
                                                                              : date_object::kDateNaN;
  JSLib::SetReal(result, value + sign * Date_MakeTime(offsetHours, offsetMinutes, 0, 0));
}

void JS_NewDateObject(ScriptValue& result, double time) {
  QXObjectBase* const date = JS_NewPlainObjectRaw();
  if (g_JSDatePrototype != nullptr) date->SetPropertyObject("[[Prototype]]", g_JSDatePrototype, 0);
  // JS_Object_DefaultValue looks for this class name to prefer toString when it has no hint.
  date->SetPropertyString("[[Class]]", "Date", 0);
  // This property holds the date's whole state. The time is stored as given, without clipping, and
  // JS_DateToISOString reads it back from here.
  date->SetPropertyReal("[[PrimitiveValue]]", time, 0);
  JSLib::SetObject(result, date);
}

void JS_DateConstruct(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  double t = 0;
  if (argc == 0) {
    t = date_object::Now();
  } else if (argc == 1 && args[0].Kind() == VALUE_STRING) {
    ScriptValue parsed{};
    parsed.kind = VALUE_UNDEFINED;
    // The native function ignores its two instance parameters, so null is enough. It ends by
    // writing a real, which is why the payload can be read directly.
    Date_ParseText(parsed, nullptr, nullptr, 1, args);
    t = parsed.real;
  } else if (argc == 1) {
    // A single argument that is not a string is a time in milliseconds and not a year: 2020 means
    // 2.02 seconds after the start of 1970.
    t = Arg_GetReal(args, 0);
  } else {
    t = date_object::TimeOfParts(argc, args);
    // When reading the arguments left an exception pending, the computed time is replaced by 0.
    // The object is still made, and the exception is left for the caller.
    if (JS_Unwinding) t = 0;
  }
  JS_NewDateObject(result, t);
}

// Builds a temporary Date from the same arguments and answers with its text. Code 1 from the text
// conversion becomes a TypeError; code 2 needs nothing more, as an exception is already unwinding.
void JS_DateCall(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  ScriptValue date{};
  date.kind = VALUE_UNDEFINED;
  JS_DateConstruct(date, self, other, argc, args);
  if (date.Kind() != VALUE_OBJECT) return;
  const int code = JS_ToString(&result, &date);
  if (code == 1) JS_ThrowTypeError("NoMessage");
}

// Has to run before dates are made, since it sets the prototype that JS_NewDateObject uses.
void JS_InitDate() { date_object::BuildDate(); }

void JS_InitRegExp() { date_object::BuildRegExp(); }
