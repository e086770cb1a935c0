#pragma once
// The date built-ins: scripts handle dates as reals counting days since 1899-12-30 00:00 UTC
// (the fraction is the time of day; 1970-01-01 00:00:00 UTC is 25569). Conversions go through
// the platform's 64-bit calendar routines, in local time or UTC as the game's one time-zone
// setting says. Main thread, except that the text forms switch only the calling thread's locale.
#include <cstdint>
#include <ctime>

// Registers the 49 date built-ins in their fixed order ("date_current_datetime" ..
// "date_get_timezone"); the miscellaneous registrar calls it at its place in its table.
void Function_Date_Init();

// The present time broken down in the zone of the setting (the current_* variables read it).
std::tm Date_NowTm();
// Divisible by 4 and not by 100, or divisible by 400 (full year, e.g. 2000).
bool Date_IsLeapYear(int64_t year);
// Year 1970 or later, month 1..12, day 1..length of that month.
bool Date_IsValid(int64_t day, int64_t month, int64_t year);
// Seconds from 1 January 00:00:00 of the year to the given moment, counting the day of the
// month from 1 (month 1..12; February has 29 days in a leap year).
int64_t Date_SecondsOfYear(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second);

// Date <-> seconds since 1970-01-01 00:00:00 UTC. FromSeconds puts the date in the middle of
// its second, so ToSeconds gives the same second back. ToSeconds is false for a date that is
// not finite or lies beyond the 64-bit range; dates within 1e-4 day of 25569 give 0.
double Date_FromSeconds(int64_t seconds);
bool Date_ToSeconds(double date, int64_t* seconds);

// The time-zone setting: false local (the default), true UTC.
void Date_SetUTC(bool utc);
