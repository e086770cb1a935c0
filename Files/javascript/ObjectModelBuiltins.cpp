// The compiler-facing built-ins of the script object model, in their fixed order. The object model
// is not built yet: each row answers undefined.
#include "Files/javascript/ObjectModelBuiltins.h"

#include "Files/Function/Function_Rows.h"

namespace {

constexpr NotBuiltArea kArea{"OBJECT MODEL", "the object model's compiler-facing library",
                             "its built-ins answer undefined"};
constexpr BuiltinFunctionBody kUndefined = F_NotBuilt<kArea, Absent::Undefined>;

constexpr BuiltinRow kRows[] = {
    {"$ERROR", kUndefined, 1},
    {"ERROR", kUndefined, 1},
    {"testFailed", kUndefined, 1},
    {"@@typeof@@", kUndefined, 1},
    {"@@new@@", kUndefined, 1},
    {"@@delete@@", kUndefined, 1},
    {"@@try_hook@@", kUndefined, 2},
    {"@@try_unhook@@", kUndefined, 0},
    {"@@throw@@", kUndefined, 1},
    {"@@finish_catch@@", kUndefined, 0},
    {"@@finish_finally@@", kUndefined, 0},
    {"@@script_ref@@", kUndefined, 0},
    {"@@instanceof@@", kUndefined, 2},
    {"@@This@@", kUndefined, 0},
    {"@@Other@@", kUndefined, 0},
    {"@@GlobalScope@@", kUndefined, 0},
    {"@@NewOZLArray@@", kUndefined, 0},
    {"@@NewArray@@", kUndefined, 0},
    {"@@NewObject@@", kUndefined, 0},
    {"@@NewProperty@@", kUndefined, 0},
    {"@@ForInIterator@@", kUndefined, 0},
    {"@@ForInIteratorGetNext@@", kUndefined, 0},
    {"@@ForInIteratorDelete@@", kUndefined, 0},
};
static_assert(std::size(kRows) == 23, "the object model registers 23 built-ins");

}  // namespace

void JS_RegisterBuiltins() { Function_AddRows(kRows); }
