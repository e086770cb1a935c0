/*
 * Registers rows of built-in functions in table order, and separately writes the value a built-in
 * answers when what it asks about is absent.
 */
#include "Files/Function/Function_Rows.h"

#include "Files/Code/ScriptValue.h"

void Function_AddRows(std::span<const BuiltinRow> rows) {
  for (const BuiltinRow& row : rows) {
    const int count = Code_Function_Add(row.name, row.body, row.argc);
    // The count returned by the add includes the new row, so 8 means its index is 7.
    if (row.reals != nullptr) Code_Function_SetRealsEntry(count - 1, row.reals);
  }
}

// An enumerator given no case here would leave result as it was.
void Function_SetAbsent(ScriptValue& result, Absent absent) {
  switch (absent) {
    case Absent::Undefined:
      ScriptValue_FreeToUndefined(&result);
      return;
    case Absent::Zero:
      ScriptValue_SetReal(&result, 0.0);
      return;
    case Absent::One:
      ScriptValue_SetReal(&result, 1.0);
      return;
    case Absent::MinusOne:
      ScriptValue_SetReal(&result, -1.0);
      return;
    case Absent::MinusOne64:
      ScriptValue_FreeToUndefined(&result);
      result.kind = VALUE_INT64;
      result.i64 = -1;
      return;
    case Absent::EmptyText:
      ScriptValue_SetString(&result, "");
      return;
  }
}
