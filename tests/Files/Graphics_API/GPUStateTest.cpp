// The GPU state cache on the recording device: what reaches the device, when, and in which
// device values; the push/pop stack; the refusals of out-of-range stages and indices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Support/DataStructuresTestSupport.h"
#include "host/gpu/recording/RecordingDevice.h"

namespace {

using ds_test::ConsoleRecorder;

// Runs each test inside an open frame on a recording device. SetUp ends with a flush and a cleared
// record, so a test begins with nothing pending and sees only what it causes itself. TearDown
// closes the frame before the graphics layer is shut down.
class GPUStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = Recording_CreateGraphicsSystem();
    // The plain pointer is taken before the system is moved into the graphics layer, which owns it
    // from then on.
    m_system = system.get();
    // Must come before GR_D3D_Init, so that a derived fixture's capabilities are in place when the
    // device is set up.
    ConfigureSystem(*system);
    GR_D3D_UseSystem(std::move(system));
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
    m_device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
    ASSERT_NE(m_device, nullptr);
    ASSERT_TRUE(Start_Frame());
    // Sends what starting up and opening the frame left pending; clearing the record first would
    // let those states show up in the tests.
    GraphicsFlush();
    m_device->ClearRecord();
  }

  void TearDown() override {
    End_Frame(false);
    GR_D3D_Shutdown();
  }

  // Lets a derived fixture alter the system. It is called from SetUp and not from a constructor,
  // where the override would not yet be in effect.
  virtual void ConfigureSystem(CRecordingGraphicsSystem&) {}

  // One 24-byte triangle-list quad through the batch.
  void DrawQuad(Texture* texture) {
    // Kind 4 is the triangle list, and its six vertices make two triangles. They all lie on one
    // diagonal, which doesn't matter here: the tests look at the recorded draw and its states, not
    // at pixels. The vertices wait in the batch until something flushes it.
    auto* v = static_cast<VertexColourUV*>(GR_AllocVerts(4, texture, kLayoutColourUV, 6));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 6; ++i) v[i] = VertexColourUV{float(i), float(i), 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
  }

  // Both pointers are borrowed and must not be deleted here or used after TearDown.
  CRecordingGraphicsSystem* m_system = nullptr;
  CRecordingDevice* m_device = nullptr;
};

TEST_F(GPUStateTest, AStateSetAndSetBackBeforeAFlushSendsNothing) {
  const int32_t blend = GPUState::GetRenderState(GPURS_SrcBlend);
  const int32_t address = GPUState::GetSamplerState(3, 2);
  // Adding 1 to the current value makes sure it differs from what the device has, whatever the
  // starting state is.
  GPUState::SetRenderState(GPURS_SrcBlend, blend + 1);
  GPUState::SetSamplerState(3, 2, address + 1);
  EXPECT_TRUE(GPUState::HasPendingChanges());
  GPUState::SetRenderState(GPURS_SrcBlend, blend);
  GPUState::SetSamplerState(3, 2, address);
  // Pending means that the wanted value differs from the sent one, not that a setter was called;
  // setting the old value back clears it again.
  EXPECT_FALSE(GPUState::HasPendingChanges());
  GraphicsFlush();
  EXPECT_TRUE(m_device->States().empty()) << m_device->Describe();
}

TEST_F(GPUStateTest, OnlyTheLastValueOfAStateIsSentAndOnlyOnce) {
  GPUState::SetRenderState(GPURS_AlphaRef, 10);
  GPUState::SetRenderState(GPURS_AlphaRef, 20);
  GPUState::SetRenderState(GPURS_AlphaRef, 30);
  EXPECT_TRUE(m_device->States().empty()) << "nothing is sent before the flush";
  GraphicsFlush();
  GraphicsFlush();
  // One record after two flushes: the first sends 30 and remembers it as sent, so the second finds
  // no difference. The values 10 and 20 never leave the cache.
  ASSERT_EQ(m_device->States().size(), 1u) << m_device->Describe();
  EXPECT_EQ(m_device->States()[0].state, static_cast<uint32_t>(DeviceRenderState::AlphaRef));
  EXPECT_EQ(m_device->States()[0].value, 30u);
}

TEST_F(GPUStateTest, ABlendChangeBetweenTwoDrawsDrawsTheFirstUnderTheOldState) {
  DrawQuad(nullptr);
  // The first quad is still in the batch here, so it has to be drawn before the new state goes
  // out, or it would be blended additively too.
  GR_SetBlendMode(1);  // additive: source alpha, one
  DrawQuad(nullptr);
  GraphicsFlush();
  const std::vector<RecordedDraw>& draws = m_device->Draws();
  ASSERT_EQ(draws.size(), 2u) << m_device->Describe();
  EXPECT_EQ(draws[0].RenderState(DeviceRenderState::DestBlend), DeviceBlend::InvSrcAlpha);
  EXPECT_EQ(draws[1].RenderState(DeviceRenderState::DestBlend), DeviceBlend::One);
  // The new state went out between the two draws.
  const std::vector<RecordedState> sent = m_device->RenderStatesSent();
  // Just one state is sent because the modes differ in one factor: normal blending is 5, 6 and
  // additive 5, 2, so the source factor stays. The alpha factors change as well but are not sent
  // to the device.
  ASSERT_EQ(sent.size(), 1u) << m_device->Describe();
  // Draws and states share one running sequence number, which is what allows their order to be
  // compared.
  EXPECT_GT(sent[0].sequence, draws[0].sequence);
  EXPECT_LT(sent[0].sequence, draws[1].sequence);
}

TEST_F(GPUStateTest, ThirtyTwoPushesFitAndTheThirtyThirdLogsAndChangesNothing) {
  ConsoleRecorder console;
  for (int32_t level = 0; level < GPU_StackDepth; ++level) {
    // Each level saves its own number, 0 to 31, so the value a pop brings back tells which level
    // it came from.
    GPUState::SetRenderState(GPURS_AlphaRef, level);
    GPUState::Push();
  }
  EXPECT_TRUE(console.RunnerLines().empty());
  EXPECT_EQ(GPUState::StackDepth(), 32);
  GPUState::SetRenderState(GPURS_AlphaRef, 99);
  GPUState::Push();
  ASSERT_EQ(console.RunnerLines(), std::vector<std::string>{"GPU state stack has run out of space\n"});
  EXPECT_EQ(GPUState::StackDepth(), 32);
  // The refused push leaves the current state alone, so 99 stays wanted though it was not saved.
  EXPECT_EQ(GPUState::GetRenderState(GPURS_AlphaRef), 99);
  // The top level is still the 32nd push.
  GPUState::Pop();
  // Had the refused push overwritten the top level, this would read 99.
  EXPECT_EQ(GPUState::GetRenderState(GPURS_AlphaRef), 31);
  EXPECT_EQ(GPUState::StackDepth(), 31);
}

TEST_F(GPUStateTest, PopRestoresTheWantedStateAndTheDirtyBitsFollowTheSentOne) {
  // Makes the wanted and the sent state agree before the push, so the saved level is also what the
  // device has.
  GraphicsFlush();
  GPUState::Push();
  GR_SetBlendMode(3);
  GR_SetColourWriteEnable(true, false, true, false);
  GPUState::SetSamplerState(2, 0, 1);
  // The changes are only wanted so far; without a flush the device still has the old values, which
  // is why the pop can cancel them entirely.
  EXPECT_TRUE(GPUState::HasPendingChanges());
  GPUState::Pop();
  // Everything is back to what the device already has: nothing pending, nothing sent.
  EXPECT_FALSE(GPUState::HasPendingChanges());
  GraphicsFlush();
  EXPECT_TRUE(m_device->States().empty()) << m_device->Describe();
}

// Mended: the empty stack's pop re-applied an all-zero level, switching colour writes and
// blending off. It now only logs.
TEST_F(GPUStateTest, APopOfAnEmptyStackLogsAndChangesNoState) {
  ConsoleRecorder console;
  int32_t before[GPURS_Count];
  for (int32_t i = 0; i < GPURS_Count; ++i) before[i] = GPUState::GetRenderState(i);
  GPUState::Pop();
  EXPECT_EQ(console.RunnerLines(), std::vector<std::string>{"Attempting to drop below bottom of GPU state stack\n"});
  EXPECT_EQ(GPUState::StackDepth(), 0);
  for (int32_t i = 0; i < GPURS_Count; ++i)
    EXPECT_EQ(GPUState::GetRenderState(i), before[i]) << g_GPURenderStateNames[i];
  // All four channels are still written: a comparison with the earlier values alone would also
  // pass if the mask had been 0 from the start.
  EXPECT_EQ(GPUState::GetRenderState(GPURS_ColourWriteEnable), 0xF);
  EXPECT_FALSE(GPUState::HasPendingChanges());
}

// One translation: the code put into the cache slot `index` must reach the device as `expected` in
// the state `sent`.
struct CodeCase {
  int32_t index;
  int32_t code;
  DeviceRenderState sent;
  uint32_t expected;
};

// Besides codes with a meaning of their own, the cases cover codes outside the tables, which fall
// back to a fixed value: blend 0 and 18 to Zero, compare 0 and 9 to Always, shade 7 to Gouraud,
// vertex fog 5 to Linear and stencil operation 9 to Keep. The colour mask keeps its low four bits,
// 0x1A becoming 0xA, while the alpha reference and the fog colour pass through unchanged.
TEST_F(GPUStateTest, EngineCodesMapToDeviceValuesAsTabled) {
  const CodeCase cases[] = {
      {GPURS_SrcBlend, 1, DeviceRenderState::SrcBlend, DeviceBlend::Zero},
      {GPURS_SrcBlend, 17, DeviceRenderState::SrcBlend, DeviceBlend::InvSrcColor2},
      {GPURS_SrcBlend, 0, DeviceRenderState::SrcBlend, DeviceBlend::Zero},
      {GPURS_DestBlend, 18, DeviceRenderState::DestBlend, DeviceBlend::Zero},
      {GPURS_DestBlend, 9, DeviceRenderState::DestBlend, DeviceBlend::DestColor},
      {GPURS_ZFunc, 0, DeviceRenderState::ZFunc, DeviceCompare::Always},
      {GPURS_ZFunc, 9, DeviceRenderState::ZFunc, DeviceCompare::Always},
      {GPURS_ZFunc, 2, DeviceRenderState::ZFunc, DeviceCompare::Less},
      {GPURS_AlphaFunc, 7, DeviceRenderState::AlphaFunc, DeviceCompare::GreaterEqual},
      {GPURS_StencilFunc, 1, DeviceRenderState::StencilFunc, DeviceCompare::Never},
      {GPURS_CullMode, 1, DeviceRenderState::CullMode, DeviceCull::Clockwise},
      {GPURS_CullMode, 2, DeviceRenderState::CullMode, DeviceCull::CounterClockwise},
      {GPURS_CullMode, 3, DeviceRenderState::CullMode, DeviceCull::None},
      {GPURS_FillMode, 1, DeviceRenderState::FillMode, DeviceFill::Point},
      {GPURS_FillMode, 2, DeviceRenderState::FillMode, DeviceFill::Wireframe},
      {GPURS_FillMode, 0, DeviceRenderState::FillMode, DeviceFill::Solid},
      {GPURS_ShadeMode, 1, DeviceRenderState::ShadeMode, DeviceShade::Flat},
      {GPURS_ShadeMode, 7, DeviceRenderState::ShadeMode, DeviceShade::Gouraud},
      {GPURS_FogTableMode, 0, DeviceRenderState::FogTableMode, DeviceFog::None},
      {GPURS_FogTableMode, 2, DeviceRenderState::FogTableMode, DeviceFog::Exp2},
      {GPURS_FogVertexMode, 5, DeviceRenderState::FogVertexMode, DeviceFog::Linear},
      {GPURS_StencilFail, 2, DeviceRenderState::StencilFail, DeviceStencilOp::Zero},
      {GPURS_StencilZFail, 8, DeviceRenderState::StencilZFail, DeviceStencilOp::Decr},
      {GPURS_StencilPass, 9, DeviceRenderState::StencilPass, DeviceStencilOp::Keep},
      {GPURS_StencilPass, 1, DeviceRenderState::StencilPass, DeviceStencilOp::Keep},
      {GPURS_ColourWriteEnable, 0x1A, DeviceRenderState::ColorWriteEnable, 0xA},
      {GPURS_AlphaRef, 200, DeviceRenderState::AlphaRef, 200},
      {GPURS_FogColour, 0x12345678, DeviceRenderState::FogColor, 0x12345678},
  };
  for (const CodeCase& c : cases) {
    m_device->ClearRecord();
    // A different value first, so the case's value always differs from what was sent.
    GPUState::SetRenderState(c.index, c.code + 1000);
    // This flush is needed: without it the second setter would replace the first value before it
    // was sent, and a code equal to the one already sent would send nothing. For the colour mask,
    // 0x1A + 1000 is 0x402, sent as 2, and then 0xA follows.
    GraphicsFlush();
    GPUState::SetRenderState(c.index, c.code);
    GraphicsFlush();
    EXPECT_EQ(m_device->CurrentRenderState(c.sent), c.expected)
        << g_GPURenderStateNames[c.index] << " code " << c.code << " sent as "
        << g_DeviceRenderStateNames[static_cast<int>(c.sent)];
  }
}

TEST_F(GPUStateTest, UnusedAndScriptOnlyStatesSendNothing) {
  for (int32_t index : {GPURS_Unused0, GPURS_Unused14, GPURS_Unused19, GPURS_Unused22, GPURS_SeparateAlphaBlendEnable,
                        GPURS_SrcBlendAlpha, GPURS_DestBlendAlpha}) {
    // The cache still stores these values and gives them back, though the flush passes them over.
    GPUState::SetRenderState(index, 77);
    EXPECT_EQ(GPUState::GetRenderState(index), 77) << g_GPURenderStateNames[index];
  }
  GraphicsFlush();
  EXPECT_TRUE(m_device->States().empty()) << m_device->Describe();
}

TEST_F(GPUStateTest, SamplerStatesSendFiltersAndAddresses) {
  // Within a stage, states 0 and 1 are the magnifying and minifying filters, 2 and 3 the U and V
  // addresses. Code 1 means point filtering for the first two and clamping for the others.
  GPUState::SetSamplerState(5, 0, 1);
  GPUState::SetSamplerState(5, 1, 1);
  GPUState::SetSamplerState(5, 2, 1);
  // Address code 7 ends up as Clamp, just like code 1.
  GPUState::SetSamplerState(5, 3, 7);
  GraphicsFlush();
  EXPECT_EQ(m_device->CurrentSamplerState(5, DeviceSamplerState::MagFilter), DeviceFilter::Point);
  EXPECT_EQ(m_device->CurrentSamplerState(5, DeviceSamplerState::MinFilter), DeviceFilter::Point);
  EXPECT_EQ(m_device->CurrentSamplerState(5, DeviceSamplerState::AddressU), DeviceAddress::Clamp);
  EXPECT_EQ(m_device->CurrentSamplerState(5, DeviceSamplerState::AddressV), DeviceAddress::Clamp);
  // The setters without a stage reach stage 5 too, replacing the values set for it above.
  GR_SetTextureRepeat(true);
  GR_D3D_SetTextureInterpolation(true);
  GraphicsFlush();
  EXPECT_EQ(m_device->CurrentSamplerState(5, DeviceSamplerState::MagFilter), DeviceFilter::Linear);
  EXPECT_EQ(m_device->CurrentSamplerState(5, DeviceSamplerState::AddressV), DeviceAddress::Wrap);
  EXPECT_TRUE(GR_GetTextureRepeat());
  EXPECT_TRUE(GR_GetTextureInterpolation());
}

TEST_F(GPUStateTest, BlendModesSetBothPairs) {
  const struct {
    int32_t mode, source, destination;
  } cases[] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {42, 5, 6}};
  for (const auto& c : cases) {
    GR_SetBlendMode(c.mode);
    EXPECT_EQ(GPUState::GetRenderState(GPURS_SrcBlend), c.source) << "mode " << c.mode;
    EXPECT_EQ(GPUState::GetRenderState(GPURS_DestBlend), c.destination) << "mode " << c.mode;
    EXPECT_EQ(GPUState::GetRenderState(GPURS_SrcBlendAlpha), c.source) << "mode " << c.mode;
    EXPECT_EQ(GPUState::GetRenderState(GPURS_DestBlendAlpha), c.destination) << "mode " << c.mode;
  }
}

// Mended: the cache wrote sampler and render slots without checking them.
TEST_F(GPUStateTest, OutOfRangeSamplerStagesAndIndicesAreRefusedWithAMessage) {
  ConsoleRecorder console;
  GPUState::SetSamplerState(8, 0, 1);
  GPUState::SetSamplerState(-1, 0, 1);
  GPUState::SetSamplerState(0, 4, 1);
  GPUState::SetRenderState(36, 1);
  GPUState::SetRenderState(-1, 1);
  // Three refused sampler writes and two refused render writes, one message each.
  EXPECT_EQ(console.RunnerLines().size(), 5u);
  EXPECT_FALSE(GPUState::HasPendingChanges());
  // Reading outside the range gives 0.
  EXPECT_EQ(GPUState::GetSamplerState(8, 0), 0);
  EXPECT_EQ(GPUState::GetRenderState(36), 0);

  // Binding stages 0..8 reach the device; 9 and -1 are refused with a message.
  console.Clear();
  Texture* texture = GR_Texture_Get(GR_D3D_WhiteTextureId());
  ASSERT_NE(texture, nullptr);
  // Stage 8 is accepted for a texture although sampler states stop at stage 7, so the two limits
  // must not be merged.
  GR_D3D_SetTexture(8, texture);
  GR_D3D_SetTexture(9, texture);
  GR_D3D_SetTexture(-1, texture);
  EXPECT_EQ(console.RunnerLines().size(), 2u);
  ASSERT_EQ(m_device->TextureBinds().size(), 1u);
  EXPECT_EQ(m_device->TextureBinds()[0].stage, 8u);
}

TEST_F(GPUStateTest, AnOutOfRangePrimitiveKindIsRefusedAndDrawsNothing) {
  ConsoleRecorder console;
  // A refused kind gives no room for vertices, so a caller has to check for null before writing.
  EXPECT_EQ(GR_AllocVerts(7, nullptr, kLayoutColour, 3), nullptr);
  EXPECT_EQ(GR_AllocVerts(0, nullptr, kLayoutColour, 3), nullptr);
  // A vertex format is set first, so that the kind is what the device has to refuse. This call
  // goes past GR_AllocVerts and tests the recording device's own check.
  m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  const VertexColour v[3] = {};
  EXPECT_EQ(m_device->DrawPrimitiveUP(static_cast<PrimitiveKind>(9), 1, v, sizeof v[0]), DeviceResult::InvalidCall);
  GraphicsFlush();
  EXPECT_TRUE(m_device->Draws().empty());
  EXPECT_FALSE(console.RunnerLines().empty());
}

TEST_F(GPUStateTest, FogSetsTableFogAndItsRangeFromTheOrthographicProjection) {
  GR_SetFog(true, 0x0000FF, 100, 200);  // red, as a script colour
  GraphicsFlush();
  EXPECT_TRUE(GR_GetFogEnabled());
  EXPECT_EQ(m_device->CurrentRenderState(DeviceRenderState::FogEnable), 1u);
  EXPECT_EQ(m_device->CurrentRenderState(DeviceRenderState::FogTableMode), DeviceFog::Linear);
  EXPECT_EQ(m_device->CurrentRenderState(DeviceRenderState::FogColor), 0xFFFF0000u);
  float start, end;
  // The device takes every state as a 32-bit word, so the fog distances arrive as float bits and
  // are copied back into floats.
  const uint32_t startBits = m_device->CurrentRenderState(DeviceRenderState::FogStart);
  const uint32_t endBits = m_device->CurrentRenderState(DeviceRenderState::FogEnd);
  memcpy(&start, &startBits, 4);
  memcpy(&end, &endBits, 4);
  // The 2D view's orthographic projection runs from 1 to 32000.
  EXPECT_FLOAT_EQ(start, (100.0f - 1.0f) / (32000.0f - 1.0f));
  // Distances are sent as fractions of the depth range: 100 becomes 99 / 31999, about 0.0031, and
  // 200 becomes 199 / 31999, about 0.0062.
  EXPECT_FLOAT_EQ(end, (200.0f - 1.0f) / (32000.0f - 1.0f));
}

// The same fixture on a device that reports neither kind of fog, set through the hook that runs
// before the device is initialised.
class GPUStateWithoutFogTest : public GPUStateTest {
  void ConfigureSystem(CRecordingGraphicsSystem& system) override {
    DeviceCaps caps;
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    caps.tableFog = caps.vertexFog = false;
    system.SetCaps(caps);
  }
};

TEST_F(GPUStateWithoutFogTest, FogOnADeviceWithNeitherTableNorVertexFogStaysOff) {
  GR_SetFog(true, 0xFFFFFF, 0, 100);
  EXPECT_EQ(GR_D3D_FogCaps(), 0);
  EXPECT_FALSE(GR_GetFogEnabled());
  // The cached state is off as well, so the request is dropped before it reaches the cache and no
  // later flush can turn fog on.
  EXPECT_EQ(GPUState::GetRenderState(GPURS_FogEnable), 0);
}

TEST_F(GPUStateTest, RestoreStatesSendsEveryStateAgain) {
  // Nothing is pending at this point, so the usual flush would send nothing; this call sends the
  // states regardless of what was sent before.
  GR_D3D_RestoreStates();
  size_t render = 0, sampler = 0;
  for (const RecordedState& s : m_device->States()) {
    // Each comparison adds 1 or 0, so the loop counts both kinds in one pass and ignores records
    // of other kinds.
    render += s.kind == RecordedStateKind::Render;
    sampler += s.kind == RecordedStateKind::Sampler;
  }
  // 29 render states reach the device (36 less the 4 unused and 3 script-only), plus the
  // normalise-normals state sent directly; all 32 sampler states.
  EXPECT_EQ(render, 29u + 1u);
  EXPECT_EQ(sampler, 32u);
  EXPECT_EQ(m_device->CurrentStageState(DeviceStageState::ColorOp), DeviceTextureOp::Modulate);
  EXPECT_EQ(m_device->CurrentRenderState(DeviceRenderState::AlphaBlendEnable), 1u);
}

}  // namespace
