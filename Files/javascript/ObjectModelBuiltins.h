#pragma once
// The object model's registrar of its compiler-facing built-ins ("@@typeof@@", "@@new@@" and the
// others that compiled code calls); the Pellux registrar calls it last.

void JS_RegisterBuiltins();
