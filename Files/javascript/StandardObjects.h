#pragma once
// The object model's standard objects beyond Object, Function, Array and the error kinds:
// String, Math, Boolean, Number, Date, RegExp and JSON, each made by its start-up step, with the
// Date arithmetic on time values and the conversion of parsed JSON into script objects.
#include "Files/Code/Function.h"
#include "Files/javascript/JSModuleState.h"

struct ScriptValue;
struct json_object;
class QXObjectBase;

// Well-known prototypes of the Date and RegExp objects, null until made.
inline constexpr QXObjectBase*& g_JSDatePrototype = g_JSModule.datePrototype;
inline constexpr QXObjectBase*& g_JSRegExpPrototype = g_JSModule.regExpPrototype;

// The start-up steps (JS_Startup runs them in the model's order): each makes its constructor or
// object with its prototype and sets it on the global object (attributes none).
void JS_InitString();
void JS_InitMath();
void JS_InitBoolean();
void JS_InitNumber();
void JS_InitDate();
void JS_InitRegExp();
void JS_InitJSON();

// ---- Time values: milliseconds since 1970-01-01T00:00:00 UTC as doubles, NaN for an invalid
// time. Local time is UTC. "floor" rounds toward minus infinity throughout.
double Date_DaysInYear(double year);
double Date_DayFromYear(double year);
double Date_TimeFromYear(double year);
// The largest year whose start is not after t.
double Date_YearFromTime(double t);
// 0..11 (-1 for no month).
double Date_MonthFromTime(double t);
// 1..31.
double Date_DateFromTime(double t);
// NaN when any part is NaN or infinite.
double Date_MakeTime(double hour, double minute, double second, double millisecond);
// The day number of the date; the month may lie outside 0..11 and moves the year.
double Date_MakeDay(double year, double month, double date);
double Date_MakeDate(double day, double time);
// NaN beyond 8.64e15 milliseconds either way, else floor(t).
double Date_TimeClip(double t);
// The time of a text in the layout YYYY-MM-DDTHH:MM:SS:mmm+HH:MM, read up to the first character
// that does not fit (fields not reached keep 1970-01-01T00:00:00:000+00:00); the offset is added.
// Built-in signature: the result is a real, from argument 0's text.
void Date_ParseText(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// A new Date object (prototype Date.prototype, class "Date") holding the time value.
void JS_NewDateObject(ScriptValue& result, double time);
// new Date(...) and Date(...): no argument the current time in whole seconds, one argument a
// date text or a time value, two to seven the UTC parts (years 0..99 are 1900 onward).
void JS_DateConstruct(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_DateCall(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
