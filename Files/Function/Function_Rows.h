#pragma once
// The registrars' tables: each built-in's name, body and argument count, registered in table order
// (a built-in's index is its position, which compiled code resolves against by name), and the
// values a row answers when what it asks about is absent. A name is never registered twice.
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

// What a row answers when the thing asked about is absent (no device, no world, not initialised,
// another platform's service), or undefined where the row has no such value.
enum class Absent { Undefined, Zero, One, MinusOne, MinusOne64, EmptyText };

// Frees the result and gives it the absent value.
void Function_SetAbsent(ScriptValue& result, Absent absent);
