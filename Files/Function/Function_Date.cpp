#include "Files/Function/Function_Date.h"

#include <locale.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"

namespace {

constexpr double kUnixEpochDate = 25569.0;  // 1970-01-01 00:00:00 UTC in days since 1899-12-30
constexpr double kSecondsPerDay = 86400.0;
// Dates this close to the epoch read as second 0, so values near it do not fall before 1970.
constexpr double kEpochSnapDays = 1e-4;
// Years and months per day, the reciprocals of 365.25 and 365.25 / 12 rounded once. A span is
// one multiplication by them: dividing instead changes the last bit of one span in ten (a third
// of month spans), and scripts compare spans exactly.
constexpr double kYearsPerDay = 0.0027378507871321013;
constexpr double kMonthsPerDay = 0.03285420944558522;
constexpr int kDateTextBytes = 1024;

bool g_useUTC = false;

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int64_t DaysInMonth(int64_t year, int month0) { return month0 == 1 && Date_IsLeapYear(year) ? 29 : kMonthDays[month0]; }

// Breaks a date down in UTC or local time. Fails for dates before 1970-01-01 00:00:00 UTC (the
// built-ins then give their fallbacks) and for dates the calendar routines cannot represent.
bool Breakdown(double date, bool utc, std::tm* fields) {
  int64_t seconds;
  if (!Date_ToSeconds(date, &seconds) || seconds < 0) return false;
  const auto t = static_cast<time_t>(seconds);
  return utc ? gmtime_r(&t, fields) != nullptr : localtime_r(&t, fields) != nullptr;
}

// Composes fields (normalising those out of range) into seconds; -1 when the calendar routines
// cannot represent the moment, which is also the honest answer for 1969-12-31 23:59:59.
int64_t Compose(std::tm fields, bool utc) {
  fields.tm_isdst = -1;
  return utc ? int64_t(timegm(&fields)) : int64_t(mktime(&fields));
}

// Field arithmetic in 64 bits: a sum outside int cannot be composed.
bool FitsInt(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

std::tm FieldsOf(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second, bool* fits) {
  std::tm fields{};
  const int64_t values[6] = {year - 1900, month - 1, day, hour, minute, second};
  *fits = true;
  for (const int64_t v : values) *fits = *fits && FitsInt(v);
  if (!*fits) return fields;
  fields.tm_year = int(values[0]);
  fields.tm_mon = int(values[1]);
  fields.tm_mday = int(values[2]);
  fields.tm_hour = int(values[3]);
  fields.tm_min = int(values[4]);
  fields.tm_sec = int(values[5]);
  return fields;
}

// A date before 1970 could never be read back (breaking it down fails), so composing one is a
// run-time error rather than a date that reads as -1 everywhere. Where the error lets the run go
// on, the result is the date of second -1, as for an increment that goes before 1970.
double CreateDate(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  bool fits;
  const std::tm fields = FieldsOf(year, month, day, hour, minute, second, &fits);
  const int64_t seconds = fits ? Compose(fields, g_useUTC) : -1;
  if (seconds < 0) {
    VM_RuntimeError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return Date_FromSeconds(-1);
  }
  return Date_FromSeconds(seconds);
}

// Reading arguments: compiled code passes the registered count; a shorter call reads 0 rather
// than memory past the argument block.
double RealArg(int argc, ScriptValue* args, int i) { return i < argc ? Arg_GetReal(args, i) : 0.0; }
int64_t IntArg(int argc, ScriptValue* args, int i) { return i < argc ? Arg_GetInt32(args, i) : 0; }

// The result arrives undefined (the dispatcher freed it), so a real is stored directly.
void SetReal(ScriptValue& result, double value) {
  result.real = value;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

int32_t TruncToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return int32_t(value);
}

int Sign(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }

#define DATE_BODY(name) void name(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args)

DATE_BODY(F_DateCurrentDateTime) { SetReal(result, Date_FromSeconds(int64_t(time(nullptr)))); }

DATE_BODY(F_DateCreateDateTime) {
  int64_t year = IntArg(argc, args, 0);
  if (year < 1900) year = 1900;
  SetReal(result, CreateDate(year, IntArg(argc, args, 1), IntArg(argc, args, 2), IntArg(argc, args, 3),
                             IntArg(argc, args, 4), IntArg(argc, args, 5)));
}

DATE_BODY(F_DateCreateDate) {
  SetReal(result, CreateDate(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2), 0, 0, 0));
}

// A time without a date: composed on 1970-01-01 in the zone of the setting and kept as the
// fraction of its day (what "date_time_of" gives for that time on any day), made from whole
// seconds so that it carries no rounding of a day number.
DATE_BODY(F_DateCreateTime) {
  bool fits;
  const std::tm fields =
      FieldsOf(1970, 1, 1, IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2), &fits);
  const int64_t seconds = fits ? Compose(fields, g_useUTC) : -1;
  const int64_t secondOfDay = (seconds % 86400 + 86400) % 86400;
  SetReal(result, (double(secondOfDay) + 0.5) / kSecondsPerDay);
}

bool ValidTime(int64_t hour, int64_t minute, int64_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

DATE_BODY(F_DateValidDateTime) {
  const bool valid = Date_IsValid(IntArg(argc, args, 2), IntArg(argc, args, 1), IntArg(argc, args, 0)) &&
                     ValidTime(IntArg(argc, args, 3), IntArg(argc, args, 4), IntArg(argc, args, 5));
  SetReal(result, valid ? 1.0 : 0.0);
}

DATE_BODY(F_DateValidDate) {
  SetReal(result, Date_IsValid(IntArg(argc, args, 2), IntArg(argc, args, 1), IntArg(argc, args, 0)) ? 1.0 : 0.0);
}

DATE_BODY(F_DateValidTime) {
  SetReal(result, ValidTime(IntArg(argc, args, 0), IntArg(argc, args, 1), IntArg(argc, args, 2)) ? 1.0 : 0.0);
}

// The increments always work in UTC: -1 for a date that cannot be broken down, the date of
// second -1 for a result before 1970.
enum class DateField { Year, Month, Day, Hour, Minute, Second };

double Increment(double date, DateField field, int64_t amount) {
  std::tm fields;
  if (!Breakdown(date, true, &fields)) return -1.0;
  int64_t year = fields.tm_year + int64_t(1900), month = fields.tm_mon + int64_t(1), day = fields.tm_mday,
          hour = fields.tm_hour, minute = fields.tm_min, second = fields.tm_sec;
  switch (field) {
    case DateField::Year:
      year += amount;
      break;
    case DateField::Month:
      month += amount;
      break;
    case DateField::Day:
      day += amount;
      break;
    case DateField::Hour:
      hour += amount;
      break;
    case DateField::Minute:
      minute += amount;
      break;
    case DateField::Second:
      second += amount;
      break;
  }
  bool fits;
  const std::tm composed = FieldsOf(year, month, day, hour, minute, second, &fits);
  const int64_t seconds = fits ? Compose(composed, true) : -1;
  return Date_FromSeconds(seconds < 0 ? -1 : seconds);
}

DATE_BODY(F_DateIncYear) { SetReal(result, Increment(RealArg(argc, args, 0), DateField::Year, IntArg(argc, args, 1))); }
DATE_BODY(F_DateIncMonth) {
  SetReal(result, Increment(RealArg(argc, args, 0), DateField::Month, IntArg(argc, args, 1)));
}
DATE_BODY(F_DateIncWeek) {
  SetReal(result, Increment(RealArg(argc, args, 0), DateField::Day, 7 * IntArg(argc, args, 1)));
}
DATE_BODY(F_DateIncDay) { SetReal(result, Increment(RealArg(argc, args, 0), DateField::Day, IntArg(argc, args, 1))); }
DATE_BODY(F_DateIncHour) { SetReal(result, Increment(RealArg(argc, args, 0), DateField::Hour, IntArg(argc, args, 1))); }
DATE_BODY(F_DateIncMinute) {
  SetReal(result, Increment(RealArg(argc, args, 0), DateField::Minute, IntArg(argc, args, 1)));
}
DATE_BODY(F_DateIncSecond) {
  SetReal(result, Increment(RealArg(argc, args, 0), DateField::Second, IntArg(argc, args, 1)));
}

// Field readers: the breakdown in the zone of the setting, or the fallback when it fails.
template <typename Read>
void ReadField(ScriptValue& result, int argc, ScriptValue* args, double fallback, Read read) {
  std::tm fields;
  SetReal(result, Breakdown(RealArg(argc, args, 0), g_useUTC, &fields) ? double(read(fields)) : fallback);
}

DATE_BODY(F_DateGetYear) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_year + int64_t(1900); });
}
DATE_BODY(F_DateGetMonth) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_mon + 1; });
}
DATE_BODY(F_DateGetWeek) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_yday / 7; });
}
DATE_BODY(F_DateGetDay) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_mday; });
}
DATE_BODY(F_DateGetHour) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_hour; });
}
DATE_BODY(F_DateGetMinute) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_min; });
}
DATE_BODY(F_DateGetSecond) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_sec; });
}
DATE_BODY(F_DateGetWeekday) {
  ReadField(result, argc, args, -1, [](const std::tm& f) { return f.tm_wday; });
}

int64_t SecondsOfYear(const std::tm& f, int dayOffset) {
  return Date_SecondsOfYear(f.tm_year + int64_t(1900), f.tm_mon + 1, f.tm_mday + dayOffset, f.tm_hour, f.tm_min,
                            f.tm_sec);
}

// The day of the year is counted from 1; hours, minutes and seconds from 1 January 00:00:00.
DATE_BODY(F_DateGetDayOfYear) {
  ReadField(result, argc, args, 0, [](const std::tm& f) { return SecondsOfYear(f, 1) / 86400; });
}
DATE_BODY(F_DateGetHourOfYear) {
  ReadField(result, argc, args, 0, [](const std::tm& f) { return SecondsOfYear(f, 0) / 3600; });
}
DATE_BODY(F_DateGetMinuteOfYear) {
  ReadField(result, argc, args, 0, [](const std::tm& f) { return SecondsOfYear(f, 0) / 60; });
}
DATE_BODY(F_DateGetSecondOfYear) {
  ReadField(result, argc, args, 0, [](const std::tm& f) { return SecondsOfYear(f, 0); });
}

double Span(int argc, ScriptValue* args) { return std::fabs(RealArg(argc, args, 0) - RealArg(argc, args, 1)); }

DATE_BODY(F_DateYearSpan) { SetReal(result, Span(argc, args) * kYearsPerDay); }
DATE_BODY(F_DateMonthSpan) { SetReal(result, Span(argc, args) * kMonthsPerDay); }
DATE_BODY(F_DateWeekSpan) { SetReal(result, Span(argc, args) / 7.0); }
DATE_BODY(F_DateDaySpan) { SetReal(result, Span(argc, args)); }
DATE_BODY(F_DateHourSpan) { SetReal(result, Span(argc, args) * 24.0); }
DATE_BODY(F_DateMinuteSpan) { SetReal(result, Span(argc, args) * 1440.0); }
DATE_BODY(F_DateSecondSpan) { SetReal(result, Span(argc, args) * kSecondsPerDay); }

double TimeOf(double date) { return date - std::trunc(date); }

DATE_BODY(F_DateCompareDateTime) { SetReal(result, Sign(RealArg(argc, args, 0), RealArg(argc, args, 1))); }
DATE_BODY(F_DateCompareDate) {
  SetReal(result, Sign(TruncToInt32(RealArg(argc, args, 0)), TruncToInt32(RealArg(argc, args, 1))));
}
DATE_BODY(F_DateCompareTime) { SetReal(result, Sign(TimeOf(RealArg(argc, args, 0)), TimeOf(RealArg(argc, args, 1)))); }
DATE_BODY(F_DateDateOf) { SetReal(result, TruncToInt32(RealArg(argc, args, 0))); }
DATE_BODY(F_DateTimeOf) { SetReal(result, TimeOf(RealArg(argc, args, 0))); }

// Formats in the user's default locale, switched on this thread only: other threads (the
// audio players) keep formatting numbers in the "C" locale meanwhile.
void DateText(ScriptValue& result, int argc, ScriptValue* args, const char* format) {
  std::tm fields;
  if (!Breakdown(RealArg(argc, args, 0), g_useUTC, &fields)) {
    ScriptValue_SetString(&result, "invalid time");
    return;
  }
  char text[kDateTextBytes];
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  locale_t previous = user ? uselocale(user) : static_cast<locale_t>(0);
  if (strftime(text, sizeof text, format, &fields) == 0) text[0] = '\0';
  if (user) {
    uselocale(previous);
    freelocale(user);
  }
  ScriptValue_SetString(&result, text);
}

DATE_BODY(F_DateDateTimeString) { DateText(result, argc, args, "%c"); }
DATE_BODY(F_DateDateString) { DateText(result, argc, args, "%x"); }
DATE_BODY(F_DateTimeString) { DateText(result, argc, args, "%X"); }

DATE_BODY(F_DateDaysInMonth) {
  ReadField(result, argc, args, 0, [](const std::tm& f) { return DaysInMonth(f.tm_year + int64_t(1900), f.tm_mon); });
}
DATE_BODY(F_DateDaysInYear) {
  ReadField(result, argc, args, 365,
            [](const std::tm& f) { return Date_IsLeapYear(f.tm_year + int64_t(1900)) ? 366 : 365; });
}
DATE_BODY(F_DateLeapYear) {
  ReadField(result, argc, args, 0, [](const std::tm& f) { return Date_IsLeapYear(f.tm_year + int64_t(1900)) ? 1 : 0; });
}

DATE_BODY(F_DateIsToday) {
  ReadField(result, argc, args, 0, [](const std::tm& f) {
    const std::tm now = Date_NowTm();
    return f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0;
  });
}

DATE_BODY(F_DateSetTimezone) {
  Date_SetUTC(IntArg(argc, args, 0) != 0);
  SetReal(result, 0);
}
DATE_BODY(F_DateGetTimezone) { SetReal(result, g_useUTC ? 1 : 0); }

#undef DATE_BODY

struct DateBuiltin {
  const char* name;
  BuiltinFunctionBody body;
  int argc;
};

// Registration order is fixed: the built-in ids of compiled games depend on it.
constexpr DateBuiltin kDateBuiltins[] = {
    {"date_current_datetime", F_DateCurrentDateTime, 0},
    {"date_current_date", F_DateCurrentDateTime, 0},
    {"date_current_time", F_DateCurrentDateTime, 0},
    {"date_create_datetime", F_DateCreateDateTime, 6},
    {"date_create_date", F_DateCreateDate, 3},
    {"date_create_time", F_DateCreateTime, 3},
    {"date_valid_datetime", F_DateValidDateTime, 6},
    {"date_valid_date", F_DateValidDate, 3},
    {"date_valid_time", F_DateValidTime, 3},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDateTime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDateTimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
};
static_assert(std::size(kDateBuiltins) == 49, "the date built-ins are 49 records");

}  // namespace

void Function_Date_Init() {
  for (const DateBuiltin& b : kDateBuiltins) Code_Function_Add(b.name, b.body, b.argc);
}

std::tm Date_NowTm() {
  const time_t now = time(nullptr);
  std::tm fields{};
  if (g_useUTC) {
    gmtime_r(&now, &fields);
  } else {
    localtime_r(&now, &fields);
  }
  return fields;
}

bool Date_IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool Date_IsValid(int64_t day, int64_t month, int64_t year) {
  if (year < 1970 || month < 1 || month > 12) return false;
  return day >= 1 && day <= DaysInMonth(year, int(month - 1));
}

int64_t Date_SecondsOfYear(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  int64_t days = day - 1;
  for (int m = 0; m < month - 1 && m < 12; ++m) days += DaysInMonth(year, m);
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

double Date_FromSeconds(int64_t seconds) { return (double(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDate; }

bool Date_ToSeconds(double date, int64_t* seconds) {
  *seconds = 0;
  if (!std::isfinite(date)) return false;
  const double days = date - kUnixEpochDate;
  if (std::fabs(days) < kEpochSnapDays) return true;
  const double value = days * kSecondsPerDay;
  // 2^63 as a double: anything at or beyond it has no 64-bit second.
  if (value >= 9223372036854775808.0 || value < -9223372036854775808.0) return false;
  *seconds = int64_t(value);
  return true;
}

void Date_SetUTC(bool utc) { g_useUTC = utc; }
