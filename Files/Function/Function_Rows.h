#pragma once
// The registrars' tables: each built-in's name, body and argument count, registered in table order
// (a built-in's index is its position, which compiled code resolves against by name), and the body
// that stands in a row whose subsystem is not built yet. Building a subsystem swaps its bodies into
// these rows; a name is never registered a second time.
#include <iterator>  // std::size for the tables' checks
#include <span>

#include "Files/Code/Function.h"

struct BuiltinRow {
  const char* name;
  BuiltinFunctionBody body;
  int argc;                           // -1 for any number
  BuiltinRealsEntry reals = nullptr;  // the row's entry for all-real calls, when it has one
};

// Registers every row, in order.
void Function_AddRows(std::span<const BuiltinRow> rows);

// The result becomes a new array of one row of count reals.
void CreateRealArray(ScriptValue& result, int count, const double* values);

// What a stand-in row answers: the value its subsystem gives when the thing asked about is absent
// (no device, no world, not initialised), or undefined where the row has no such value.
enum class Absent { Undefined, Zero, One, MinusOne, MinusOne64, EmptyText };

// The notice of the subsystem whose rows stand in: "<subsystem>: <what> is not built yet;
// <meanwhile>", said once per process.
struct NotBuiltArea {
  const char* subsystem;
  const char* what;
  const char* meanwhile;
};

void Function_SayNotBuilt(const NotBuiltArea& area);
// Frees the result and gives it the absent value.
void Function_SetAbsent(ScriptValue& result, Absent absent);

// The stand-in body: says its subsystem's notice and answers the absent value; it reads no argument,
// so no argument kind can make it fail.
template <const NotBuiltArea& kArea, Absent kAbsent>
void F_NotBuilt(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* /*args*/) {
  Function_SayNotBuilt(kArea);
  Function_SetAbsent(result, kAbsent);
}
