// The GPU-state built-ins on the recording device: the state map's round trip and its keys, the
// setters that take values or one array, the fog and colour-mask encodings, and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Function/Function_3D.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Runner/Error.h"
#include "Support/RecordingGraphics.h"
#include "Support/ValueBuilders.h"

namespace gpu_builtins_test {

using value_test::Real;

// Runs one built-in with null for the two pointers its body takes. The result starts as real 0, so
// a test that expects -1 also proves the body wrote it. The arguments are released here once the
// body returns, so a caller hands over an array made by Array and doesn't free it. The result is
// the caller's to release; Reals does so for arrays.
ScriptValue Call(BuiltinFunctionBody body, std::vector<ScriptValue> args) {
  ScriptValue result = Real(0);
  body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  for (ScriptValue& arg : args) ScriptValue_FreeToUndefined(&arg);
  return result;
}

// Builds a script array by writing cell after cell into a value that starts undefined. An empty
// list writes nothing, so it gives back the undefined value, not an array of length 0.
ScriptValue Array(std::vector<double> values) {
  ScriptValue array = value_test::Undefined();
  for (size_t i = 0; i < values.size(); ++i) {
    const ScriptValue cell = Real(values[i]);
    Variable_WriteIndexed(&array, &cell, static_cast<int32_t>(i));
  }
  return array;
}

// Reads row 0 of an array result and then frees it, so the value must not be used again. Anything
// but an array, or an array without rows, gives an empty vector, which fails a comparison with the
// expected list.
std::vector<double> Reals(ScriptValue array) {
  std::vector<double> values;
  // The order of the tests matters: the array pointer is read only once the kind is known, and row
  // 0 only once there is a row.
  for (int32_t i = 0; array.Kind() == VALUE_ARRAY && array.arr->rowCount > 0 && i < array.arr->rows[0].length; ++i)
    values.push_back(array.arr->rows[0].cells[i].real);
  ScriptValue_FreeToUndefined(&array);
  return values;
}

// The texts of non-fatal reports while it lives, each as given (no report frame around it).
class ReportCapture final : public IErrorReporter {
 public:
  // Installs itself on construction and remembers the reporter it displaces, which the destructor
  // puts back. Captures may therefore nest, but must end in the reverse order of their making, as
  // block scopes do.
  ReportCapture() : m_previous(Error_SetReporter(this)) {}
  ~ReportCapture() override { Error_SetReporter(m_previous); }
  std::string ComposeReport(const char* text, bool) override { return text ? text : ""; }
  void Show(const char* report, bool) override { m_texts.emplace_back(report); }
  bool EndGameInsteadOfProcess() override { return false; }
  std::string Last() const { return m_texts.empty() ? std::string() : m_texts.back(); }
  // Ends each text with a newline, so no report gives an empty string and a second, unexpected
  // report changes the result.
  std::string All() const {
    std::string all;
    for (const std::string& text : m_texts) all += text + "\n";
    return all;
  }

 private:
  IErrorReporter* m_previous;
  std::vector<std::string> m_texts;
};

// The whole cached state by value. The defaulted comparison covers both arrays, so one EXPECT_EQ
// notices a change in any slot.
struct Snapshot {
  std::array<int32_t, GPURS_Count> render{};
  std::array<int32_t, GPU_SamplerStateCount> sampler{};
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
  Snapshot s;
  for (int32_t i = 0; i < GPURS_Count; ++i) s.render[i] = GPUState::GetRenderState(i);
  // Sampler slots are stored by stage, four to a stage: slot 31 is stage 31 / 4 = 7, state 31 % 4
  // = 3.
  for (int32_t i = 0; i < GPU_SamplerStateCount; ++i) s.sampler[i] = GPUState::GetSamplerState(i / 4, i % 4);
  return s;
}

class GPUBuiltinsTest : public ::testing::Test {
 protected:
  CRecordingGraphics m_graphics;
};

TEST_F(GPUBuiltinsTest, TheStateMapRoundTripChangesAndSendsNothing) {
  ASSERT_NE(m_graphics.Device(), nullptr);
  // The fractional start, 10.5, shows that the fog range goes through the map without being cut to
  // an integer.
  Call(F_GpuSetFog, {Real(1), Real(0x0000FF), Real(10.5), Real(100)});
  Call(F_GpuSetBlendModeExtSepAlpha, {Real(5), Real(6), Real(2), Real(1)});
  Call(F_GpuSetTexFilterExt, {Real(3), Real(0)});
  Call(F_GpuSetCullMode, {Real(2)});
  // The flush sends the four changes above and the clear forgets them, so whatever is recorded
  // later comes from the round trip.
  GraphicsFlush();
  m_graphics.Device()->ClearRecord();
  const Snapshot before = Take();

  const ScriptValue map = Call(F_GpuGetState, {});
  ASSERT_NE(DsMap_Get(static_cast<int32_t>(map.real)), nullptr);
  // Eight stages of four sampler states make 32 entries; the other 18 are fewer than the render
  // states, so not every render state has a key.
  EXPECT_EQ(DsMap_Get(static_cast<int32_t>(map.real))->Size(), 18 + 32);
  Call(F_GpuSetState, {Real(map.real)});
  EXPECT_EQ(Take(), before);
  EXPECT_FALSE(GPUState::HasPendingChanges());
  GraphicsFlush();
  EXPECT_TRUE(m_graphics.Device()->States().empty()) << m_graphics.Device()->Describe();
  // Setting the state leaves the map alive, so the test destroys it.
  DsMap_Destroy(static_cast<int32_t>(map.real));
}

TEST_F(GPUBuiltinsTest, MapKeysNameStatesByPrefixAndStage) {
  const int32_t map = DsMap_Create();
  DsMap_AddInt(map, "magfilter9", 1);  // stage past 7: nothing
  DsMap_AddInt(map, "magfilterx", 1);  // no digits: stage 0
  DsMap_AddInt(map, "addressv7", 1);
  DsMap_AddInt(map, "zfunc", 3);
  DsMap_AddDouble(map, "fogend", 42.5);
  DsMap_AddInt(map, "blendenablex", 0);    // matches neither a name nor a prefix
  DsMap_Get(map)->Add(Real(12), Real(7));  // a key that is no string is skipped
  const Snapshot before = Take();
  Call(F_GpuSetState, {Real(map)});
  // Starts from the old state and changes just four slots, so the comparison also proves that the
  // skipped keys left no trace.
  Snapshot expected = before;
  expected.sampler[0] = 1;
  // Stage 7, state 3 is slot 7 * 4 + 3 = 31, the last one.
  expected.sampler[7 * 4 + 3] = 1;
  expected.render[GPURS_ZFunc] = 3;
  const float fogEnd = 42.5f;
  // The slot holds the bits of a float in an integer, so they are copied; an assignment would
  // store the number 42.
  std::memcpy(&expected.render[GPURS_FogEnd], &fogEnd, 4);
  EXPECT_EQ(Take(), expected);
  DsMap_Destroy(map);

  ReportCapture errors;
  // The map was destroyed above, so its old index now serves as an invalid one.
  Call(F_GpuSetState, {Real(map)});
  EXPECT_EQ(errors.Last(), "gpu_set_state() - ds_map index is invalid");
  Call(F_GpuSetState, {});
  EXPECT_EQ(errors.Last(), "gpu_set_state() - wrong number of arguments - should take ds_map");
}

TEST_F(GPUBuiltinsTest, SettersTakeValuesOrOneArrayAndGettersReadThemBack) {
  Call(F_GpuSetFog, {Real(1), Real(0x0000FF), Real(10), Real(100)});  // c_red
  // The script colour has red in its low byte; it reads back as ARGB with full alpha, 0x0000FF
  // becoming 0xFFFF0000.
  EXPECT_EQ(Reals(Call(F_GpuGetFog, {})), (std::vector<double>{1, 0xFFFF0000u, 10, 100}));

  Call(F_GpuSetColourWriteEnable, {Real(1), Real(0), Real(1), Real(0)});
  // The flags fill the mask from bit 0 upwards: 1, 0, 1, 0 gives 1 + 4 = 5.
  EXPECT_EQ(GPUState::GetRenderState(GPURS_ColourWriteEnable), 5);
  Call(F_GpuSetColourWriteEnable, {Array({0, 1, 1, 1})});
  EXPECT_EQ(Reals(Call(F_GpuGetColourWriteEnable, {})), (std::vector<double>{0, 1, 1, 1}));

  Call(F_GpuSetBlendMode, {Real(1)});
  EXPECT_EQ(Call(F_GpuGetBlendMode, {}).real, 1);
  Call(F_GpuSetBlendModeExt, {Array({2, 4})});
  // The two-factor setter fills the alpha pair with the same factors, hence 2, 4 twice.
  EXPECT_EQ(Reals(Call(F_GpuGetBlendModeExtSepAlpha, {})), (std::vector<double>{2, 4, 2, 4}));
  Call(F_GpuSetBlendModeExtSepAlpha, {Real(5), Real(6), Real(2), Real(1)});
  EXPECT_EQ(Call(F_GpuGetBlendMode, {}).real, -1) << "alpha factors unlike the colour ones name no mode";
  EXPECT_EQ(GPUState::GetRenderState(GPURS_SeparateAlphaBlendEnable), 1);

  Call(F_GpuSetTexRepeat, {Real(1)});
  Call(F_GpuSetTexRepeatExt, {Real(2), Real(0)});
  EXPECT_EQ(Call(F_GpuGetTexRepeatExt, {Real(2)}).real, 0);
  // Stage 1 keeps the value set for all stages, so the setter with a stage touched stage 2 alone.
  EXPECT_EQ(Call(F_GpuGetTexRepeatExt, {Real(1)}).real, 1);
  Call(F_GpuSetTexFilter, {Real(1)});
  EXPECT_EQ(Call(F_GpuGetTexFilterExt, {Real(6)}).real, 1);
  EXPECT_EQ(Call(F_GpuGetTexFilterExt, {Real(8)}).real, 0);
}

TEST_F(GPUBuiltinsTest, RefusalsChangeNothing) {
  struct Case {
    BuiltinFunctionBody body;
    std::vector<double> args;  // one array argument when `array` is set
    bool array;
    const char* message;  // null: refused in silence
  };
  const Case cases[] = {
      {F_GpuSetBlendModeExt, {5, 6, 2}, true, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
      {F_GpuSetBlendModeExt, {5, 6, 2}, false, "gpu_set_blendmode_ext() - should be passed two parameters"},
      {F_GpuSetBlendModeExtSepAlpha,
       {5, 6},
       true,
       "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
      {F_GpuSetColourWriteEnable, {1}, true, "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
      {F_GpuSetFog,
       {1, 2},
       false,
       "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
      {F_GpuSetBlendEnable,
       {},
       false,
       "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)"},
      {F_GpuSetTexRepeatExt, {8, 0}, false, nullptr},
      {F_GpuSetTexRepeatExt, {-1, 0}, false, nullptr},
      {F_GpuSetTexFilterExt, {8, 0}, false, nullptr},
  };
  // State and reporter are taken afresh for each case, so one refusal can't hide or add to
  // another's messages.
  for (const Case& c : cases) {
    const Snapshot before = Take();
    ReportCapture errors;
    std::vector<ScriptValue> args;
    if (c.array) {
      args.push_back(Array(c.args));
    } else {
      for (const double a : c.args) args.push_back(Real(a));
    }
    EXPECT_EQ(Call(c.body, args).real, -1);
    EXPECT_EQ(errors.All(), c.message ? std::string(c.message) + "\n" : "") << c.message;
    EXPECT_EQ(Take(), before) << (c.message ? c.message : "stage out of range");
  }
  ReportCapture errors;
  EXPECT_EQ(Call(F_GpuGetBlendModeExt, {Real(1)}).real, -1);
  EXPECT_EQ(errors.Last(), "gpu_get_blendmode_ext() - shouldn't take any arguments");
  Call(F_GpuGetColourWriteEnable, {Real(1)});
  EXPECT_EQ(errors.Last(), "gpu_get_colorwriteenable_r() - shouldn't take any arguments");
}

}  // namespace gpu_builtins_test
