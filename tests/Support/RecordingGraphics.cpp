/*
 * Brings the engine's graphics up on a recording device and takes them down in the reverse
 * direction, keeping a list of the textures made in between so that they are freed while the
 * device still exists.
 */
#include "Support/RecordingGraphics.h"

#include <gtest/gtest.h>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Win32/Window.h"

CRecordingGraphics::CRecordingGraphics(int width, int height) {
  // The start-up limits the screen to the client size, which other suites may have left small.
  g_ClientSize = WindowExtent{width, height};
  ManualClears = false;
  GR_D3D_UseSystem(Recording_CreateGraphicsSystem());
  EXPECT_TRUE(GR_D3D_Init(nullptr, width, height, 0)) << "graphics start-up on the recording device";
  m_device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
  EXPECT_NE(m_device, nullptr) << "the device is not the recording device";
  GR_3D_Reset();
  GR_Draw_ResetColour();
  GR_Batch_SetMethod(VertexBufferMethod_SingleRing);
  Start_Frame();
  GraphicsFlush();
  // Drops what start-up and the first frame recorded, so a test sees only its own calls.
  if (m_device) m_device->ClearRecord();
}

CRecordingGraphics::~CRecordingGraphics() {
  // Batched drawing is flushed before its textures go, and the batch forgets each texture before
  // it is freed, so it keeps no dangling pointer. Device shutdown has to come after both.
  GraphicsFlush();
  for (Texture* texture : m_textures) {
    GR_Batch_ForgetTexture(texture);
    GR_D3D_FreeTexture(texture);
  }
  End_Frame(false);
  GR_D3D_Shutdown();
  GR_Batch_SetMethod(VertexBufferMethod_SingleRing);
  GR_3D_Reset();
  g_ClientSize = m_clientSizeBefore;
}

Texture* CRecordingGraphics::MakeTexture(uint32_t argb) {
  TextureSize size;
  Texture* texture = GR_D3D_CreateTextureFromPixels(&argb, 1, 1, &size);
  EXPECT_NE(texture, nullptr);
  if (texture) m_textures.push_back(texture);
  return texture;
}
