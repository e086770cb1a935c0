// The shader built-ins and the three texture built-ins that shaders need.
#include <type_traits>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Runner/Error.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/ShaderPlatform.h"

namespace {

constexpr int kMatrixFloats = 16;
constexpr int kMostUniformValues = 4;
constexpr int32_t kNoShader = -1;

// The old content is given up before the number goes in, and the kind is set last, so result ends
// as a real whatever it held before.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// A call shorter than the registered count (the interpreter, a function value) returns without
// a result rather than read past the argument block.
bool Has(int argc, int needed) { return argc >= needed; }

// The shader of a handle argument; null after "Illegal shader handle" for one that is not.
CShader* ShaderArg(const ScriptValue* args, int position) {
  // An index outside the table comes back as null and is reported as non-fatal, so callers must
  // still handle a null shader.
  CShader* const shader = Shader_Data(Arg_GetInt32(args, position));
  if (!shader) Error_Report("Illegal shader handle", false);
  return shader;
}

// Uniform writes go to the shader drawing will use: pending drawing first, then a pending change.
void FlushAndApply() {
  // What is already batched was drawn with the uniform values in force so far. It has to reach the
  // device before a new value does, or it would be drawn with that value. Applying a pending
  // shader next makes the setters look handles up in that shader's uniform table and not in the
  // one before it.
  GraphicsFlush();
  if (Shader_Changed()) Shader_Apply();
}

// The first row of an array argument; null after "Illegal argument type" for another kind.
const ArrayRow* FirstRow(const ScriptValue* args, int position, bool* isArray) {
  *isArray = args[position].Kind() == VALUE_ARRAY && args[position].arr;
  // Null is returned both for a value that is no array and for an array without rows. isArray
  // tells the two apart: the first has been reported here, the second is left for the caller's
  // length check.
  if (!*isArray) {
    Error_Report("Illegal argument type", false);
    return nullptr;
  }
  const ValueArray* const array = args[position].arr;
  return array->rowCount > 0 && array->rows ? &array->rows[0] : nullptr;
}

// A missing row counts as length 0, so an array without rows ends in the same "Illegal array
// count" as one with an empty first row.
int32_t RowLength(const ArrayRow* row) { return row ? row->length : 0; }

void F_ShaderSet(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const int32_t handle = Arg_GetInt32(args, 0);
  CShader* shader = nullptr;
  // Handle -1 asks for no shader and leaves the pointer null. Any other handle must name a loaded
  // shader, and one that does not returns before the pending shader is touched.
  if (handle != kNoShader) {
    shader = Shader_Data(handle);
    if (!shader) {
      Error_Report("Illegal shader handle", false);
      return;
    }
  }
  Shader_SetPending(shader);
  // Asking for the shader already in place changes nothing, so setting the same shader repeatedly
  // causes no flush and no new upload of the engine uniforms.
  if (Shader_Pending() != Shader_Current()) Shader_Apply();
}

void F_ShaderReset(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue*) {
  if (argc != 0) {
    Error_Report("shader_set: Illegal argument count", false);
    return;
  }
  // The flush comes even when no shader is in place; the apply follows only when the pending state
  // differs from the current one.
  GraphicsFlush();
  Shader_SetPending(nullptr);
  if (Shader_Changed()) Shader_Apply();
}

// One body serves both lookups, chosen by the template argument. A bad shader handle gives -1, the
// same answer as a name that is not found, and the uniform setters ignore a negative handle.
template <int32_t (*Lookup)(CShader*, const char*)>
void F_ShaderLookup(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  CShader* const shader = ShaderArg(args, 0);
  SetReal(result, shader ? Lookup(shader, Arg_GetString(args, 1)) : -1);
}

// The integer and real forms: up to four values as T to Set, 0 for the missing ones.
template <typename T, bool (*Set)(int32_t, int32_t, const T*)>
void F_ShaderSetUniformValues(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  FlushAndApply();
  T values[kMostUniformValues] = {};
  // The first argument is the handle, so argc - 1 values follow it. A handle with two values gives
  // count 2 and {a, b, 0, 0}; a handle with six values gives count 4 and the last two are not
  // read.
  const int count = argc - 1 < kMostUniformValues ? argc - 1 : kMostUniformValues;
  for (int i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<T, float>)
      values[i] = Arg_GetFloat(args, 1 + i);
    else
      values[i] = Arg_GetInt32(args, 1 + i);
  }
  // The setter's answer is dropped: a handle that the shader in place does not have writes nothing
  // and reports no error.
  Set(Arg_GetInt32(args, 0), count, values);
}

// The integer and real array forms: the first row's values as T to Set.
template <typename T, bool (*Set)(int32_t, int32_t, const T*)>
void F_ShaderSetUniformArray(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  bool isArray = false;
  const ArrayRow* const row = FirstRow(args, 1, &isArray);
  if (!isArray) return;
  // This comes before the length test, so a call with an empty array still flushes the batch and
  // puts a pending shader in place.
  FlushAndApply();
  const int32_t n = RowLength(row);
  if (n == 0) {
    Error_Report("Illegal array count", false);
    return;
  }
  // The row holds script values, while the setter takes a contiguous run of plain T, so each cell
  // is converted into a copy that lives until the call returns.
  std::vector<T> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    if constexpr (std::is_same_v<T, float>)
      values[i] = static_cast<float>(ScriptValue_GetReal(&row->cells[i]));
    else
      values[i] = ScriptValue_GetInt32(&row->cells[i]);
  }
  Set(Arg_GetInt32(args, 0), n, values.data());
}

void F_ShaderSetUniformMatrix(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  FlushAndApply();
  Matrix44 world;
  // The script passes only a handle. The matrix comes from the graphics state, read after the
  // flush and the apply, and goes out as an array of one.
  GR_D3D_GetMatrix(2, world);
  Shader_SetUniformMatrix(Arg_GetInt32(args, 0), 1, &world);
}

void F_ShaderSetUniformMatrixArray(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  bool isArray = false;
  const ArrayRow* const row = FirstRow(args, 1, &isArray);
  if (!isArray) return;
  FlushAndApply();
  // Integer division drops an incomplete matrix at the end: 35 cells give n = 32, two matrices,
  // and 15 cells give 0, which is reported below.
  const int32_t n = RowLength(row) / kMatrixFloats * kMatrixFloats;
  if (n < kMatrixFloats) {
    Error_Report("Illegal array count", false);
    return;
  }
  std::vector<Matrix44> matrices(static_cast<size_t>(n / kMatrixFloats));
  for (int32_t i = 0; i < n; ++i) {
    // Cells run through one matrix after another: cell 20 goes to element 4 of matrix 1, since 20
    // / 16 = 1 and 20 % 16 = 4.
    matrices[i / kMatrixFloats].m[i % kMatrixFloats] = static_cast<float>(ScriptValue_GetReal(&row->cells[i]));
  }
  Shader_SetUniformMatrix(Arg_GetInt32(args, 0), n / kMatrixFloats, matrices.data());
}

void F_ShaderIsCompiled(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const CShader* const shader = ShaderArg(args, 0);
  // An illegal handle has been reported by ShaderArg and then answers 0, like a shader that failed
  // to compile.
  SetReal(result, shader && shader->Compiled() ? 1 : 0);
}

void F_ShadersAreSupported(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  // The device's shader level carries "vertex and pixel shaders both 2.0 or higher" in bit 0.
  SetReal(result, (GR_D3D_ShaderLevel() & 1) != 0 ? 1 : 0);
}

void F_TextureSetStage(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  // Batched drawing must go out while the stage still holds its old texture.
  GraphicsFlush();
  const int64_t value = Arg_GetInt64(args, 1);
  const int32_t id = TexturePage_ResolveTextureArgument(value);
  // A page whose texture is not valid changes nothing; any other unknown number unbinds.
  if (id < 0 && TexturePage_FromHandle(value)) return;
  GR_D3D_SetTexture(Arg_GetInt32(args, 0), id >= 0 ? GR_Texture_Get(id) : nullptr);
}

template <bool Width>
void F_TextureGetTexelSize(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const Texture* const texture = GR_Texture_Get(TexturePage_ResolveTextureArgument(Arg_GetInt64(args, 0)));
  const int32_t side = texture ? (Width ? texture->Width() : texture->Height()) : 0;
  // A texel's share of the side, so 256 pixels give 0.00390625. Without a texture, or with a side
  // of 0, the answer is 1, which also avoids dividing by zero.
  SetReal(result, side > 0 ? 1.0 / side : 1.0);
}

}  // namespace

// The number of additions here is what kShaderBuiltinCount states, so adding or removing a
// built-in means changing that constant too.
void Shader_RegisterFunctions() {
  Code_Function_Add("shader_set", F_ShaderSet, 1);
  Code_Function_Add("shader_reset", F_ShaderReset, 1);
  Code_Function_Add("shader_get_uniform", F_ShaderLookup<Shader_GetUniform>, 2);
  Code_Function_Add("shader_get_sampler_index", F_ShaderLookup<Shader_GetSamplerIndex>, 2);
  Code_Function_Add("shader_set_uniform_i", F_ShaderSetUniformValues<int32_t, Shader_SetUniformI>, -1);
  Code_Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformArray<int32_t, Shader_SetUniformIArray>, 2);
  // The float setters are named the other way round from the integer ones:
  // Shader_SetUniformFValues is the four-value form, and the plain Shader_SetUniformF below is the
  // array form.
  Code_Function_Add("shader_set_uniform_f", F_ShaderSetUniformValues<float, Shader_SetUniformFValues>, -1);
  Code_Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformArray<float, Shader_SetUniformF>, 2);
  Code_Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
  Code_Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
  Code_Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
  Code_Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
  Code_Function_Add("texture_set_stage", F_TextureSetStage, 2);
  Code_Function_Add("texture_get_texel_width", F_TextureGetTexelSize<true>, 1);
  Code_Function_Add("texture_get_texel_height", F_TextureGetTexelSize<false>, 1);
}
