// The vertex-buffer and vertex-format built-ins, in their fixed order. Script vertex buffers are
// not built yet: each row answers as with no buffer or format.
#include "Files/Function/Function_Registrars.h"

#include "Files/Function/Function_Rows.h"

namespace {

constexpr NotBuiltArea kArea{"VERTEX BUFFERS", "the vertex-buffer and vertex-format library",
                             "its built-ins answer as with no buffer or format"};
constexpr BuiltinFunctionBody kMinusOne = F_NotBuilt<kArea, Absent::MinusOne>;
constexpr BuiltinFunctionBody kUndefined = F_NotBuilt<kArea, Absent::Undefined>;
constexpr BuiltinFunctionBody kZero = F_NotBuilt<kArea, Absent::Zero>;

constexpr BuiltinRow kVertexRows[] = {
    {"vertex_create_buffer", kMinusOne, 0},
    {"vertex_create_buffer_ext", kMinusOne, 1},
    {"vertex_delete_buffer", kUndefined, 1},
    {"vertex_begin", kUndefined, 2},
    {"vertex_end", kUndefined, 1},
    {"vertex_position", kUndefined, 3},
    {"vertex_position_3d", kUndefined, 4},
    {"vertex_colour", kUndefined, 3},
    {"vertex_argb", kUndefined, 2},
    {"vertex_texcoord", kUndefined, 3},
    {"vertex_normal", kUndefined, 4},
    {"vertex_float1", kUndefined, 2},
    {"vertex_float2", kUndefined, 3},
    {"vertex_float3", kUndefined, 4},
    {"vertex_float4", kUndefined, 5},
    {"vertex_ubyte4", kUndefined, 5},
    {"vertex_submit", kUndefined, 3},
    {"vertex_freeze", kUndefined, 1},
    {"vertex_get_number", kZero, 1},
    {"vertex_get_buffer_size", kZero, 1},
    {"vertex_create_buffer_from_buffer", kMinusOne, 2},
    {"vertex_create_buffer_from_buffer_ext", kMinusOne, 4},
};
static_assert(std::size(kVertexRows) == 22, "the vertex registrar has 22 rows");

constexpr BuiltinRow kFormatRows[] = {
    {"vertex_format_begin", kUndefined, 0},
    {"vertex_format_add_position", kUndefined, 0},
    {"vertex_format_add_position_3d", kUndefined, 0},
    {"vertex_format_add_colour", kUndefined, 0},
    {"vertex_format_add_normal", kUndefined, 0},
    {"vertex_format_add_textcoord", kUndefined, 0},
    {"vertex_format_add_texcoord", kUndefined, 0},
    {"vertex_format_add_custom", kUndefined, 2},
    {"vertex_format_end", kUndefined, 0},
    {"vertex_format_delete", kUndefined, 1},
};
static_assert(std::size(kFormatRows) == 10, "the vertex-format registrar has 10 rows");

}  // namespace

void InitVertexFunctions() { Function_AddRows(kVertexRows); }
void InitVertexFormatFunctions() { Function_AddRows(kFormatRows); }
