/*
 * Checks the date built-ins by calling them by registered name, and some of the C++ routines
 * directly. A date is a real number of days in which 25569 is 1 January 1970, and composed dates
 * sit half a second into their second. The fixture fixes the process time zone one hour ahead of
 * UTC and selects UTC for the built-ins, so a test that wants local time switches to it after
 * setup. Run-time errors are recorded while the run goes on, and teardown fails on any left over,
 * so a test that expects errors must clear them after checking.
 */
#include "Files/Function/Function_Date.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

namespace {

using value_test::Real;

// Dates of whole seconds, as the built-ins make them (the middle of the second).
double DateOfSeconds(int64_t t) { return (double(t) + 0.5) / 86400.0 + 25569.0; }
// Typed as 64-bit, so products such as 14 * kDay reach DateOfSeconds without passing through a
// narrower type.
constexpr int64_t kDay = 86400;

// Changes state that belongs to the whole process, namely the TZ variable and the built-ins' zone
// setting, so setup saves what it replaces and teardown puts the variable back.
class DateTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { Function_Date_Init(); }
  void SetUp() override {
    // A fixed zone east of UTC without daylight saving, whatever the machine says.
    const char* tz = getenv("TZ");
    // Copied into a string because a later setenv may invalidate the pointer getenv returned. An
    // empty optional records that the variable was unset, which differs from being set to an empty
    // text.
    savedTZ_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    // The sign in a POSIX TZ value is reversed: "CET-1" means local time is UTC plus one hour.
    setenv("TZ", "CET-1", 1);
    // Makes the C library take up the changed variable; the variable alone may not affect
    // conversions already set up.
    tzset();
    // 1 selects UTC and 0 local time, so dates in the tests are UTC unless a test calls this
    // again.
    Call("date_set_timezone", {1});
  }
  void TearDown() override {
    Date_SetUTC(false);
    if (savedTZ_) {
      setenv("TZ", savedTZ_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    // Also proves silence: a test that gets a fallback value and never clears the record shows
    // that the built-in reported nothing.
    EXPECT_TRUE(errors_.Texts().empty()) << "last error: " << errors_.Last();
  }

  // Calls a registered built-in by name with real arguments.
  ScriptValue Call(const char* name, std::vector<double> arguments) {
    int id = -1;
    // EXPECT_ rather than ASSERT_, since the ASSERT_ macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<ScriptValue> values;
    for (double a : arguments) values.push_back(Real(a));
    std::vector<ScriptValue*> pointers;
    // Runs after the values vector is complete, because growing it could move the elements these
    // pointers refer to.
    for (ScriptValue& v : values) pointers.push_back(&v);
    ScriptValue result = value_test::Undefined();
    VM_CallBuiltin(nullptr, nullptr, &result, int(pointers.size()), id, pointers.data());
    return result;
  }
  // Checks the kind before the number is used, so an undefined result fails here instead of being
  // compared as whatever its real field holds.
  double R(const char* name, std::vector<double> arguments) {
    const ScriptValue v = Call(name, std::move(arguments));
    EXPECT_EQ(v.Kind(), uint32_t(VALUE_REAL)) << name;
    return v.real;
  }
  std::string S(const char* name, std::vector<double> arguments) {
    ScriptValue v = Call(name, std::move(arguments));
    const char* text = ScriptValue_GetStringText(&v);
    // The text is copied before the value is freed, as it belongs to that value. A null text
    // becomes a visible marker, since building a std::string from a null pointer is undefined.
    std::string result = text ? text : "<null>";
    ScriptValue_FreeToUndefined(&v);
    return result;
  }

  std::optional<std::string> savedTZ_;
  RuntimeErrorCapture errors_;  // a test that expects run-time errors clears them; no other may stop the game
};

// A distance of 48 between the first and last id means 49 consecutive functions. The entry three
// after the first is then checked by name and argument count, which fixes the order near the start
// of the run.
TEST_F(DateTest, RegisteredInOrder) {
  int first = -1, last = -1;
  ASSERT_TRUE(Code_Function_Find("date_current_datetime", &first));
  ASSERT_TRUE(Code_Function_Find("date_get_timezone", &last));
  EXPECT_EQ(last - first, 48);
  const char* name = nullptr;
  int argc = -2;
  Code_Function_GetInfo(first + 3, &name, nullptr, &argc);
  EXPECT_STREQ(name, "date_create_datetime");
  EXPECT_EQ(argc, 6);
}

TEST_F(DateTest, EpochRoundTripAndSecondsSnapNearIt) {
  const double epoch = R("date_create_datetime", {1970, 1, 1, 0, 0, 0});
  EXPECT_DOUBLE_EQ(epoch, 25569.0 + 0.5 / 86400.0);
  EXPECT_EQ(R("date_get_year", {epoch}), 1970);
  EXPECT_EQ(R("date_get_second", {epoch}), 0);
  EXPECT_EQ(R("date_get_second", {25569.0 + 3.0 / 86400.0}), 0);  // within 1e-4 day: second 0
  EXPECT_EQ(R("date_get_second", {25569.0 + 9.5 / 86400.0}), 9);

  // The day number round trip: every second of a day and a few far dates read back.
  for (int64_t t : {int64_t(0), int64_t(59), int64_t(kDay - 1), int64_t(951782400) /* 2000-02-29 */,
                    int64_t(4107542399) /* 2100-02-28 23:59:59 */}) {
    SCOPED_TRACE("second " + std::to_string(t));
    int64_t back = -1;
    // Half a second of margin absorbs the rounding of the day number. For the date in 2100
    // neighbouring doubles are roughly a millionth of a second apart, so cutting off the fraction
    // still finds the right second.
    ASSERT_TRUE(Date_ToSeconds(Date_FromSeconds(t), &back));
    EXPECT_EQ(back, t);
  }
  EXPECT_DOUBLE_EQ(R("date_create_datetime", {2000, 2, 29, 12, 0, 0}), DateOfSeconds(951782400 + 12 * 3600));
}

// The first row of fields is the date to compose and the second what the built-ins must read from
// it. Minute and second of the year are not stored, because the test derives them from the hour of
// the year.
struct FieldCase {
  int year, month, day, hour, minute, second;
  double week, weekday, dayOfYear, hourOfYear, daysInMonth, daysInYear, leap;
};

TEST_F(DateTest, FieldsOfComposedDates) {
  // Weeks are counted from 0 in blocks of seven days from 1 January: day 7 gives 6 / 7 = 0, day 8
  // gives 1, and day 365 gives 364 / 7 = 52. Hours of the year count whole days before the date,
  // so 29 February 2020 at 23:59 is 59 * 24 + 23 = 1439. Weekday 5 is a Friday, as 1 January 2021
  // was.
  const FieldCase cases[] = {
      {2021, 1, 1, 5, 30, 0, 0, 5, 1, 5, 31, 365, 0},  // 1 January: day 1, hour 5
      {2021, 1, 7, 0, 0, 0, 0, 4, 7, 144, 31, 365, 0},
      {2021, 1, 8, 0, 0, 0, 1, 5, 8, 168, 31, 365, 0},  // 8 January: week 1
      {2020, 2, 29, 23, 59, 59, 8, 6, 60, 1439, 29, 366, 1},
      {2000, 2, 10, 0, 0, 0, 5, 4, 41, 960, 29, 366, 1},       // 2000 is a leap year
      {2100, 2, 10, 0, 0, 0, 5, 3, 41, 960, 28, 365, 0},       // 2100 is not
      {2021, 12, 31, 23, 0, 0, 52, 5, 365, 8759, 31, 365, 0},  // last days: week 52
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                 std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
    const double d = R("date_create_datetime", {double(c.year), double(c.month), double(c.day), double(c.hour),
                                                double(c.minute), double(c.second)});
    EXPECT_EQ(R("date_get_year", {d}), c.year);
    EXPECT_EQ(R("date_get_month", {d}), c.month);
    EXPECT_EQ(R("date_get_day", {d}), c.day);
    EXPECT_EQ(R("date_get_hour", {d}), c.hour);
    EXPECT_EQ(R("date_get_minute", {d}), c.minute);
    EXPECT_EQ(R("date_get_second", {d}), c.second);
    EXPECT_EQ(R("date_get_week", {d}), c.week);
    EXPECT_EQ(R("date_get_weekday", {d}), c.weekday);
    EXPECT_EQ(R("date_get_day_of_year", {d}), c.dayOfYear);
    EXPECT_EQ(R("date_get_hour_of_year", {d}), c.hourOfYear);
    // For 29 February 2020 this is 1439 * 60 + 59 = 86399 minutes, and the next line gives 86399 *
    // 60 + 59 = 5183999 seconds.
    EXPECT_EQ(R("date_get_minute_of_year", {d}), c.hourOfYear * 60 + c.minute);
    EXPECT_EQ(R("date_get_second_of_year", {d}), (c.hourOfYear * 60 + c.minute) * 60 + c.second);
    EXPECT_EQ(R("date_days_in_month", {d}), c.daysInMonth);
    EXPECT_EQ(R("date_days_in_year", {d}), c.daysInYear);
    EXPECT_EQ(R("date_leap_year", {d}), c.leap);
  }
}

// The edge of 1970 through composition, the fields and the validity checks. A date before 1970
// cannot be broken down, so composing one is a run-time error (the date of second -1 where the
// run goes on); the second before the epoch lies within the 1e-4 day that reads as the epoch.
TEST_F(DateTest, TheEdgeOfNineteenSeventy) {
  constexpr const char* kBefore1970 = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
  // Second -1 becomes a date half a second before the epoch and reads as 1970. Second -10 becomes
  // one 9.5 seconds before it, past the 8.64-second limit, so its fields are -1 and its day of the
  // year is 0. Validity does not follow the reading: 31 December 1969 stays invalid even where its
  // fields read as 1970.
  const struct {
    int year, month, day, hour, minute, second;
    int64_t seconds;  // the moment in UTC
    bool refused;     // composing it is the run-time error
    double readYear;  // date_get_year of the moment's date (-1: it cannot be broken down)
    double readMonth, readDay, readHour, readMinute, readSecond, readDayOfYear;
    double valid;  // date_valid_datetime and date_valid_date
  } cases[] = {
      {1969, 12, 31, 23, 59, 59, -1, true, 1970, 1, 1, 0, 0, 0, 1, 0},
      {1969, 12, 31, 23, 59, 50, -10, true, -1, -1, -1, -1, -1, -1, 0, 0},
      {1970, 1, 1, 0, 0, 0, 0, false, 1970, 1, 1, 0, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                 std::to_string(c.hour) + ":" + std::to_string(c.minute) + ":" + std::to_string(c.second));
    const double made = R("date_create_datetime", {double(c.year), double(c.month), double(c.day), double(c.hour),
                                                   double(c.minute), double(c.second)});
    // A refused composition gives the date of second -1 whatever was asked for, so the row for
    // second -10 expects -1 here too.
    EXPECT_DOUBLE_EQ(made, DateOfSeconds(c.refused ? -1 : c.seconds));
    // Compares the whole record, so a date refused twice or an additional error would fail as
    // well.
    EXPECT_EQ(errors_.All(), c.refused ? std::string(kBefore1970) + "\n" : "");
    errors_.Clear();
    // date_create_date takes no time of day, so its result can be compared only for a row at
    // midnight.
    if (c.hour == 0 && c.minute == 0 && c.second == 0) {
      EXPECT_DOUBLE_EQ(R("date_create_date", {double(c.year), double(c.month), double(c.day)}), made);
      EXPECT_EQ(errors_.All(), c.refused ? std::string(kBefore1970) + "\n" : "");
      errors_.Clear();
    }
    // Built from the seconds rather than taken from the composed date, which for a refused row no
    // longer carries the moment being tested.
    const double date = DateOfSeconds(c.seconds);
    EXPECT_EQ(R("date_get_year", {date}), c.readYear);
    EXPECT_EQ(R("date_get_month", {date}), c.readMonth);
    EXPECT_EQ(R("date_get_day", {date}), c.readDay);
    EXPECT_EQ(R("date_get_hour", {date}), c.readHour);
    EXPECT_EQ(R("date_get_minute", {date}), c.readMinute);
    EXPECT_EQ(R("date_get_second", {date}), c.readSecond);
    EXPECT_EQ(R("date_get_day_of_year", {date}), c.readDayOfYear);
    EXPECT_EQ(R("date_valid_datetime",
                {double(c.year), double(c.month), double(c.day), double(c.hour), double(c.minute), double(c.second)}),
              c.valid);
    EXPECT_EQ(R("date_valid_date", {double(c.year), double(c.month), double(c.day)}), c.valid);
  }
}

TEST_F(DateTest, DatesBeforeNineteenSeventyAreRefused) {
  constexpr const char* kBefore1970 = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
  // Years before 1900 count as 1900 and are refused like it; date_create_date has no such floor.
  for (const double year : {1960.0, 1900.0, 1800.0}) {
    EXPECT_DOUBLE_EQ(R("date_create_datetime", {year, 1, 1, 0, 0, 0}), DateOfSeconds(-1));
    EXPECT_DOUBLE_EQ(R("date_create_date", {year, 5, 1}), DateOfSeconds(-1));
  }
  // Three years, each refused by both composing functions, make exactly six errors in the record.
  EXPECT_EQ(errors_.Texts(), std::vector<std::string>(6, kBefore1970));
  errors_.Clear();
  // In local time east of UTC, midnight of 1 January 1970 lies before the epoch.
  Call("date_set_timezone", {0});
  // Midnight at UTC plus one hour is 23:00 UTC on 31 December 1969, that is second -3600. At 02:00
  // local time the moment is second 3600, which is accepted and reads back as hour 2.
  EXPECT_DOUBLE_EQ(R("date_create_datetime", {1970, 1, 1, 0, 0, 0}), DateOfSeconds(-1));
  EXPECT_EQ(errors_.Last(), kBefore1970);
  errors_.Clear();
  EXPECT_EQ(R("date_get_hour", {R("date_create_datetime", {1970, 1, 1, 2, 0, 0})}), 2);

  // Reading fields of such a date gives the fallbacks.
  Call("date_set_timezone", {1});
  // Day 25000 lies 569 days before the epoch. The fallback depends on the question: -1 for a
  // month, week or increment, 365 for the length of the year, and 0 for the length of the month,
  // the day of the year and the yes-or-no answers.
  EXPECT_EQ(R("date_get_month", {25000}), -1);
  EXPECT_EQ(R("date_get_week", {25000}), -1);
  EXPECT_EQ(R("date_days_in_year", {25000}), 365);
  EXPECT_EQ(R("date_days_in_month", {25000}), 0);
  EXPECT_EQ(R("date_leap_year", {25000}), 0);
  EXPECT_EQ(R("date_get_day_of_year", {25000}), 0);
  EXPECT_EQ(R("date_is_today", {25000}), 0);
  EXPECT_EQ(S("date_datetime_string", {25000}), "invalid time");
  EXPECT_EQ(R("date_inc_day", {25000, 1}), -1);
  // Dates beyond any calendar: fallbacks too, never undefined conversions.
  for (double d : {1e300, -1e300, double(INFINITY), double(NAN)}) {
    EXPECT_EQ(R("date_get_year", {d}), -1);
    // A NaN is neither above nor below 0, so the expected comparison falls through to 0, while the
    // infinities and the huge values keep their sign.
    EXPECT_EQ(R("date_compare_date", {d, 0}), d > 0 ? 1 : (d < 0 ? -1 : 0));
  }
}

TEST_F(DateTest, Increments) {
  const double epoch = R("date_create_datetime", {1970, 1, 1, 0, 0, 0});
  // One day before the epoch cannot be composed, so the answer is the date of second -1, not of
  // second -86400. Unlike date_create_datetime, the increment reports no run-time error, as this
  // test never clears the record that teardown requires to be empty.
  EXPECT_DOUBLE_EQ(R("date_inc_day", {epoch, -1}), (-1 + 0.5) / 86400 + 25569);
  EXPECT_DOUBLE_EQ(R("date_inc_second", {epoch, 90}), DateOfSeconds(90));
  EXPECT_DOUBLE_EQ(R("date_inc_week", {epoch, 2}), DateOfSeconds(14 * kDay));
  EXPECT_DOUBLE_EQ(R("date_inc_hour", {epoch, 25}), DateOfSeconds(25 * 3600));
  EXPECT_DOUBLE_EQ(R("date_inc_minute", {epoch, -1}), (-1 + 0.5) / 86400 + 25569);

  const double jan31 = R("date_create_date", {2021, 1, 31});
  // The month is raised and the day kept, giving 31 February, which is then carried over: past the
  // 28 days of February 2021 that is 3 March, and past the 29 of 2020 it is 2 March. A year added
  // to 29 February works the same way and gives 1 March.
  EXPECT_DOUBLE_EQ(R("date_inc_month", {jan31, 1}), R("date_create_date", {2021, 3, 3}));
  const double jan31Leap = R("date_create_date", {2020, 1, 31});
  EXPECT_DOUBLE_EQ(R("date_inc_month", {jan31Leap, 1}), R("date_create_date", {2020, 3, 2}));
  EXPECT_DOUBLE_EQ(R("date_inc_year", {R("date_create_date", {2020, 2, 29}), 1}), R("date_create_date", {2021, 3, 1}));
  // Amounts that overflow the calendar fields fail the composition instead of wrapping.
  EXPECT_DOUBLE_EQ(R("date_inc_year", {jan31, 2147483647}), (-1 + 0.5) / 86400 + 25569);
  EXPECT_DOUBLE_EQ(R("date_inc_week", {jan31, 2147483647}), (-1 + 0.5) / 86400 + 25569);
  // The same number of months is about 179 million years, which still fits, so this increment
  // succeeds.
  EXPECT_GT(R("date_inc_month", {jan31, 2147483647}), jan31);  // far, but representable
}

TEST_F(DateTest, IncrementsIgnoreTheLocalZone) {
  Call("date_set_timezone", {0});
  const double d = DateOfSeconds(10 * kDay + 600);
  // Ten minutes past midnight UTC must stay so while local time is selected. Reading the fields in
  // one zone and composing them in the other would shift the result by an hour.
  EXPECT_DOUBLE_EQ(R("date_inc_day", {d, 1}), DateOfSeconds(11 * kDay + 600));
}

// The arguments come in both orders and the expected spans are positive throughout, so the sign of
// the difference is dropped.
TEST_F(DateTest, SpansAreBitExact) {
  // Year and month spans multiply by the rounded reciprocals of 365.25 and 365.25 / 12; for
  // these spans that differs in the last bit from dividing.
  const struct {
    const char* name;
    double a, b, expected;
  } cases[] = {
      {"date_year_span", 40000, 40019, 0.05201916495550992},   {"date_year_span", 40043, 40000, 0.11772758384668035},
      {"date_year_span", 0.7, 0, 0.0019164955509924707},       {"date_year_span", 40000, 40000 + 365.25, 1},
      {"date_month_span", 40000, 40007, 0.22997946611909653},  {"date_month_span", 40100, 40000, 3.285420944558522},
      {"date_month_span", 40000, 41000, 32.85420944558522},    {"date_month_span", 40000, 40000 + 365.25, 12},
      {"date_week_span", 40000, 40019, 2.7142857142857144},    {"date_day_span", 40000.7, 40000, 0.6999999999970896},
      {"date_hour_span", 40000, 40000.7, 16.79999999993015},   {"date_minute_span", 40000.7, 40000, 1007.999999995809},
      {"date_second_span", 40000, 40000.7, 60479.99999974854},
  };
  for (const auto& c : cases) {
    // Compared with EXPECT_EQ because EXPECT_DOUBLE_EQ tolerates a few units in the last place,
    // just the difference this test looks for. The message prints 17 digits, enough to tell any
    // two doubles apart.
    const double actual = R(c.name, {c.a, c.b});
    EXPECT_EQ(actual, c.expected) << std::setprecision(17) << c.name << "(" << c.a << ", " << c.b << "): expected "
                                  << c.expected << ", got " << actual;
  }
}

TEST_F(DateTest, ValiditySpansComparisonsAndParts) {
  EXPECT_EQ(R("date_valid_datetime", {2020, 2, 30, 0, 0, 0}), 0);
  EXPECT_EQ(R("date_valid_datetime", {2020, 2, 29, 23, 59, 59}), 1);
  EXPECT_EQ(R("date_valid_time", {24, 0, 0}), 0);
  EXPECT_EQ(R("date_valid_time", {0, 60, 0}), 0);
  EXPECT_EQ(R("date_valid_date", {1969, 12, 31}), 0);
  // A negative year is refused rather than read without its sign, for 2020 itself would be valid.
  EXPECT_EQ(R("date_valid_date", {-2020, 1, 1}), 0);
  EXPECT_EQ(R("date_valid_date", {2021, 2, 29}), 0);
  EXPECT_EQ(R("date_valid_date", {2021, 13, 1}), 0);

  EXPECT_DOUBLE_EQ(R("date_month_span", {40000, 40000 + 365.25}), 12);
  EXPECT_DOUBLE_EQ(R("date_year_span", {40000 + 365.25, 40000}), 1);
  EXPECT_DOUBLE_EQ(R("date_week_span", {40000, 40014}), 2);
  EXPECT_DOUBLE_EQ(R("date_day_span", {40000.5, 40000}), 0.5);
  EXPECT_DOUBLE_EQ(R("date_hour_span", {40000.5, 40000}), 12);
  EXPECT_DOUBLE_EQ(R("date_minute_span", {40000.5, 40000}), 720);
  EXPECT_DOUBLE_EQ(R("date_second_span", {40000.5, 40000}), 43200);

  // Both values fall on day 44000, so the date comparison sees them as equal, while the time
  // comparison sees only the fractions 0.9 and 0.2.
  const double evening = 44000.9, morning = 44000.2;
  EXPECT_EQ(R("date_compare_date", {evening, morning}), 0);
  EXPECT_EQ(R("date_compare_time", {evening, morning}), 1);
  EXPECT_EQ(R("date_compare_datetime", {morning, evening}), -1);
  EXPECT_EQ(R("date_compare_datetime", {evening, evening}), 0);
  EXPECT_EQ(R("date_date_of", {evening}), 44000);
  EXPECT_NEAR(R("date_time_of", {evening}), 0.9, 1e-9);

  const double ten = R("date_create_time", {10, 0, 0});
  // A time alone is a fraction of day 0, without the 25569 of the epoch: 10 hours are 36000
  // seconds, plus the usual half second.
  EXPECT_DOUBLE_EQ(ten, (36000 + 0.5) / 86400);
  // The other operand lies on a date in 2020, but the day is left out of the comparison, so one
  // second later or earlier decides the result.
  EXPECT_EQ(R("date_compare_time", {ten, R("date_create_datetime", {2020, 6, 1, 10, 0, 1})}), -1);
  EXPECT_EQ(R("date_compare_time", {ten, R("date_create_datetime", {2020, 6, 1, 9, 59, 59})}), 1);
  EXPECT_DOUBLE_EQ(R("date_create_time", {25, 0, 0}), (3600 + 0.5) / 86400);  // normalised into the next day
  Call("date_set_timezone", {0});                                             // local 10:00 is 09:00 UTC here
  EXPECT_DOUBLE_EQ(R("date_create_time", {10, 0, 0}), (32400 + 0.5) / 86400);
  // 00:30 local time is 23:30 UTC on the day before. The time wraps round instead of going
  // negative: 23.5 * 3600 = 84600 seconds.
  EXPECT_DOUBLE_EQ(R("date_create_time", {0, 30, 0}), (84600 + 0.5) / 86400);
}

TEST_F(DateTest, ZoneSettingAndToday) {
  EXPECT_EQ(R("date_get_timezone", {}), 1);
  EXPECT_EQ(R("date_set_timezone", {0}), 0);
  EXPECT_EQ(R("date_get_timezone", {}), 0);
  const double now = R("date_current_datetime", {});
  EXPECT_EQ(R("date_is_today", {now}), 1);
  EXPECT_EQ(R("date_is_today", {now - 2}), 0);
  // The current date is not cut down to midnight; it is at least as large as the moment read
  // before it, so it carries the time of day.
  EXPECT_EQ(R("date_current_date", {}) >= now, true);
  // Local time is one hour ahead of UTC here.
  const double midnightUTC = DateOfSeconds(20 * kDay);
  EXPECT_EQ(R("date_get_hour", {midnightUTC}), 1);
  // A number other than 0 or 1 selects UTC here: midnight UTC reads as hour 0 again, after reading
  // as hour 1 in local time.
  Call("date_set_timezone", {5});
  EXPECT_EQ(R("date_get_hour", {midnightUTC}), 0);
  // tm_year counts from 1900, hence the addition. Both sides are in UTC at this point.
  EXPECT_EQ(Date_NowTm().tm_year + 1900, R("date_get_year", {now}));
}

TEST_F(DateTest, TextFormsSwitchOnlyThisThreadsLocale) {
  const char* lcAll = getenv("LC_ALL");
  const std::optional<std::string> savedLcAll = lcAll ? std::optional<std::string>(lcAll) : std::nullopt;
  // LC_ALL overrides the other locale variables, so the expected texts do not depend on the
  // machine's language. Setting it does not change the locale of the running process, which needs
  // a call to setlocale.
  setenv("LC_ALL", "C", 1);
  // A null locale only asks for the current one. The answer is copied at once, because a later
  // setlocale may overwrite the buffer it points to.
  const std::string globalBefore = setlocale(LC_ALL, nullptr);
  const double d = R("date_create_datetime", {1970, 1, 1, 0, 0, 0});
  EXPECT_EQ(S("date_datetime_string", {d}), "Thu Jan  1 00:00:00 1970");
  EXPECT_EQ(S("date_date_string", {d}), "01/01/70");
  EXPECT_EQ(S("date_time_string", {d}), "00:00:00");
  EXPECT_EQ(setlocale(LC_ALL, nullptr), globalBefore);               // the process locale was not touched
  // Passing 0 only queries. LC_GLOBAL_LOCALE means the thread has no locale of its own, so one
  // left installed by a text function would show here.
  EXPECT_EQ(uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);  // and this thread's is back
  if (savedLcAll) {
    setenv("LC_ALL", savedLcAll->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// Needs neither registration nor a zone, since these routines take plain calendar numbers and are
// called directly.
TEST(DateRoutinesTest, LeapYearsAndSecondsOfYear) {
  struct {
    int64_t year;
    // 1900 and 2100 divide by 100 but not by 400 and are common years; 2000 and 2400 divide by 400
    // and are leap years.
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2020, true}, {2021, false}, {2100, false}, {2400, true}};
  for (const auto& c : cases) EXPECT_EQ(Date_IsLeapYear(c.year), c.leap) << c.year;
  EXPECT_EQ(Date_SecondsOfYear(2021, 1, 1, 0, 0, 0), 0);
  // January and February make 31 + 28 = 59 full days before 1 March 2021, and 60 in 2020 because
  // of the leap day.
  EXPECT_EQ(Date_SecondsOfYear(2021, 3, 1, 0, 0, 1), 59 * kDay + 1);
  EXPECT_EQ(Date_SecondsOfYear(2020, 3, 1, 0, 0, 1), 60 * kDay + 1);
  // The order here is day, month, year, the reverse of the date built-ins.
  EXPECT_TRUE(Date_IsValid(29, 2, 2000));
  EXPECT_FALSE(Date_IsValid(29, 2, 2100));
}

}  // namespace
