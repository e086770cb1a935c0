// The vertex-buffer and vertex-format built-ins, in their fixed order. Script vertex buffers are
// not built yet: their rows answer as with no buffer.
#include "Files/Function/Function_Vertex.h"

#include <cstdio>
#include <memory>

#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Graphics_API/VertexFormat.h"
#include "Files/Runner/Error.h"

// ---- Vertex formats -------------------------------------------------------------------------

namespace {

struct Construction {
  std::unique_ptr<VertexFormat> format;
  uint32_t nextBit = 0;  // 1 after begin, shifted per element; 0 once 32 are added
};
Construction g_building;

void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// The checks every add built-in makes, then the element; `name` is the built-in's own.
void AddElement(const char* name, uint32_t type, uint32_t usage) {
  char message[128];
  if (!g_building.format) {
    std::snprintf(message, sizeof message, "%s(): haven't started a new format.", name);
  } else if (g_building.nextBit == 0) {
    std::snprintf(message, sizeof message, "%s(): Too many elements", name);
  } else {
    g_building.format->AddElement(type, usage, g_building.nextBit);
    g_building.nextBit <<= 1;
    return;
  }
  Error_Report(message, false);
}

// An add built-in of a fixed element: no argument allowed.
template <uint32_t kType, uint32_t kUsage>
void AddFixed(ScriptValue& result, int argc, const char* name) {
  SetReal(result, -1);
  if (argc != 0) {
    char message[128];
    std::snprintf(message, sizeof message, "%s(): Illegal argument count", name);
    Error_Report(message, false);
    return;
  }
  AddElement(name, kType, kUsage);
}

}  // namespace

void VertexFormat_AbandonConstruction() { g_building = Construction{}; }

void F_VertexFormatBegin(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (argc != 0) return Error_Report("vertex_format_begin(): Illegal argument count", false);
  if (g_building.format)
    return Error_Report("vertex_format_begin(): Can't start a new format, still creating another one.", false);
  g_building.format = std::make_unique<VertexFormat>();
  g_building.nextBit = 1;
}

void F_VertexFormatAddPosition(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float2, VU_Position>(result, argc, "vertex_format_add_position");
}
void F_VertexFormatAddPosition3D(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float3, VU_Position>(result, argc, "vertex_format_add_position_3d");
}
void F_VertexFormatAddColour(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Colour, VU_Colour>(result, argc, "vertex_format_add_colour");
}
void F_VertexFormatAddNormal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float3, VU_Normal>(result, argc, "vertex_format_add_normal");
}
void F_VertexFormatAddTexCoord(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  AddFixed<VET_Float2, VU_TexCoord>(result, argc, "vertex_format_add_textcoord");
}

void F_VertexFormatAddCustom(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  constexpr const char* kName = "vertex_format_add_custom";
  if (!g_building.format || g_building.nextBit == 0 || argc < 2) return AddElement(kName, 0, 0);
  const int32_t type = Arg_GetInt32(args, 0);
  if (type < VET_Float1 || type > VET_Last) return Error_Report("vertex_format_add_custom(): illegal types", false);
  const int32_t usage = Arg_GetInt32(args, 1);
  if (usage < VU_Position || usage > VU_Last) return Error_Report("vertex_format_add_custom(): illegal usage", false);
  AddElement(kName, static_cast<uint32_t>(type), static_cast<uint32_t>(usage));
}

void F_VertexFormatEnd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  SetReal(result, -1);
  if (argc != 0) return Error_Report("vertex_format_end(): Illegal argument count", false);
  if (!g_building.format)
    return Error_Report("vertex_format_end(): Can't end format, you haven't started one yet.", false);
  const int32_t id = VertexFormat_Register(std::move(g_building.format));
  g_building = Construction{};
  SetReal(result, id);
}

void F_VertexFormatDelete(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, -1);
  if (argc != 1 || args[0].Kind() != VALUE_REAL) {
    VM_RuntimeError("vertex_format_delete() argument 1 incorrect type (%d) expecting a Number",
                    argc >= 1 ? static_cast<int>(args[0].Kind()) : static_cast<int>(VALUE_UNDEFINED));
    return;
  }
  VertexFormat_Delete(Arg_GetUInt32(args, 0));
}

// ---- The registrar's rows -------------------------------------------------------------------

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
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTexCoord, 0},
    {"vertex_format_add_texcoord", F_VertexFormatAddTexCoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
};
static_assert(std::size(kFormatRows) == 10, "the vertex-format registrar has 10 rows");

}  // namespace

void InitVertexFunctions() { Function_AddRows(kVertexRows); }
void InitVertexFormatFunctions() { Function_AddRows(kFormatRows); }
