// The GL device's frame and state: reset, scene, present and clear, the render, sampler and
// texture-stage states, transforms, and the fixed-function uniforms a draw sends.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/Code/Console.h"
#include "host/gpu/gl/GLDeviceInternal.h"

namespace {

// Render states are stored as 32-bit words, and the fog distances are floats kept as their bits:
// 0x3F800000 comes back as 1.0. Copying the bytes avoids reading an integer through a float
// pointer.
float BitsToFloat(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

// Always and any unknown value share the default, so an unrecognised comparison passes everything.
GLenum CompareToGL(uint32_t value) {
  switch (value) {
    case DeviceCompare::Never:
      return GL_NEVER;
    case DeviceCompare::Less:
      return GL_LESS;
    case DeviceCompare::Equal:
      return GL_EQUAL;
    case DeviceCompare::LessEqual:
      return GL_LEQUAL;
    case DeviceCompare::Greater:
      return GL_GREATER;
    case DeviceCompare::NotEqual:
      return GL_NOTEQUAL;
    case DeviceCompare::GreaterEqual:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// BothSrcAlpha and BothInvSrcAlpha have no case and fall to GL_ZERO; ApplyRenderStates replaces
// both factors for them afterwards.
GLenum BlendToGL(uint32_t value) {
  switch (value) {
    case DeviceBlend::Zero:
      return GL_ZERO;
    case DeviceBlend::One:
      return GL_ONE;
    case DeviceBlend::SrcColor:
      return GL_SRC_COLOR;
    case DeviceBlend::InvSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case DeviceBlend::SrcAlpha:
      return GL_SRC_ALPHA;
    case DeviceBlend::InvSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case DeviceBlend::DestAlpha:
      return GL_DST_ALPHA;
    case DeviceBlend::InvDestAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
    case DeviceBlend::DestColor:
      return GL_DST_COLOR;
    case DeviceBlend::InvDestColor:
      return GL_ONE_MINUS_DST_COLOR;
    case DeviceBlend::SrcAlphaSat:
      return GL_SRC_ALPHA_SATURATE;
    case DeviceBlend::BlendFactor:
      return GL_CONSTANT_COLOR;
    case DeviceBlend::InvBlendFactor:
      return GL_ONE_MINUS_CONSTANT_COLOR;
    // The fixed-function shaders write one colour, so the second source colour is the first.
    case DeviceBlend::SrcColor2:
      return GL_SRC_COLOR;
    case DeviceBlend::InvSrcColor2:
      return GL_ONE_MINUS_SRC_COLOR;
    default:
      return GL_ZERO;
  }
}

// The saturating forms stop at the ends of the range while the wrapping ones run round: in an
// 8-bit stencil buffer, 255 stays 255 with GL_INCR and becomes 0 with GL_INCR_WRAP.
GLenum StencilOpToGL(uint32_t value) {
  switch (value) {
    case DeviceStencilOp::Zero:
      return GL_ZERO;
    case DeviceStencilOp::Replace:
      return GL_REPLACE;
    case DeviceStencilOp::IncrSat:
      return GL_INCR;
    case DeviceStencilOp::DecrSat:
      return GL_DECR;
    case DeviceStencilOp::Invert:
      return GL_INVERT;
    case DeviceStencilOp::Incr:
      return GL_INCR_WRAP;
    case DeviceStencilOp::Decr:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

// Multiplies 4x4 matrices stored row by row. Vectors are rows multiplied from the left, so the
// product applies a first and b second. The output must not be one of the inputs, as they are
// still read while it is written.
void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r * 4 + c] = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c] +
                       a[r * 4 + 3] * b[3 * 4 + c];
    }
  }
}

// 0xAARRGGBB to a GL colour channel, 0..1.
float Channel(uint32_t colour, int shift) { return static_cast<float>((colour >> shift) & 0xFF) / 255.0f; }

}  // namespace

// Ends outstanding locks, makes the back buffer again for the new parameters and returns the
// states to their defaults. Vertex buffers survive with their contents, but pointers from earlier
// locks must no longer be used.
DeviceResult CGLDevice::Reset(const DevicePresentParams& params) {
  m_resources.ForEachBuffer([this](Resources::Buffer& buffer) {
    if (!buffer.locked) return;
    if (buffer.native.name) {
      m_gl.BindArrayBuffer(buffer.native.name);
      m_gl.UnmapBuffer();
    }
    buffer.locked = false;
  });
  // Stored first because ResetStates reads the depth-stencil choice from it and ApplySwapInterval
  // the present interval.
  m_params = params;
  m_inScene = false;
  if (!MakeBackBuffer()) return DeviceResult::OutOfMemory;
  ResetStates();
  ApplySwapInterval();
  return DeviceResult::Ok;
}

// Begin and end must alternate; a call out of turn is refused and leaves the flag as it was.
// Neither does any GL work.
DeviceResult CGLDevice::BeginScene() {
  if (m_inScene) return DeviceResult::InvalidCall;
  m_inScene = true;
  return DeviceResult::Ok;
}

DeviceResult CGLDevice::EndScene() {
  if (!m_inScene) return DeviceResult::InvalidCall;
  m_inScene = false;
  return DeviceResult::Ok;
}

// Copies the back buffer to the window's own framebuffer and swaps. It works without a draw
// beforehand, as it binds everything it uses.
DeviceResult CGLDevice::Present() {
  const SurfaceHandle backBuffer = m_resources.BackBuffer();
  const Resources::Surface* const back = m_resources.FindSurface(backBuffer);
  if (!back) return DeviceResult::InvalidCall;
  const GLuint read = ReadableFbo(backBuffer);
  if (!read) return DeviceResult::InvalidCall;
  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
  m_gl.BindReadFramebuffer(read);
  m_gl.BindDrawFramebuffer(0);
  // The scissor test also cuts blits, so one left on would show only part of the picture.
  m_gl.SetScissorTest(false);
  m_gl.ColorMask(true, true, true, true);
  // The bindings and the colour mask no longer match what the device last applied. Dropping both
  // flags makes the next draw set them again.
  m_targetsBound = false;
  m_statesApplied = false;
  // Row 0 of the back buffer is the top row; the window's row 0 is its bottom row.
  const bool sameSize = drawableWidth == back->width && drawableHeight == back->height;
  // The destination runs from drawableHeight down to 0, which turns the picture over: in a window
  // 480 rows high, row 0 of the back buffer lands on row 479. A window of another size gets the
  // picture stretched to fill it, with linear filtering.
  m_gl.BlitFramebuffer(0, 0, back->width, back->height, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                       sameSize ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(m_window);
  return DeviceResult::Ok;
}

DeviceResult CGLDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  if (!BindTargets()) return DeviceResult::InvalidCall;
  // Depth and stencil requests are ignored without a depth-stencil surface, so a call asking only
  // for those does nothing and returns Ok.
  const bool hasDepth = static_cast<bool>(m_resources.DepthStencil());
  GLbitfield mask = 0;
  if (flags & DeviceClear::Target) {
    mask |= GL_COLOR_BUFFER_BIT;
    // 0xFF336699 becomes red 0.2, green 0.4, blue 0.6 and alpha 1.0.
    m_gl.ClearColor(Channel(colour, 16), Channel(colour, 8), Channel(colour, 0), Channel(colour, 24));
    // GL clears obey the write masks. Without opening them, a draw that had colour, depth or
    // stencil writes off would keep this clear from reaching the buffer.
    m_gl.ColorMask(true, true, true, true);
  }
  if ((flags & DeviceClear::ZBuffer) && hasDepth) {
    mask |= GL_DEPTH_BUFFER_BIT;
    m_gl.ClearDepth(std::clamp(static_cast<double>(z), 0.0, 1.0));
    m_gl.DepthMask(true);
  }
  if ((flags & DeviceClear::Stencil) && hasDepth) {
    mask |= GL_STENCIL_BUFFER_BIT;
    m_gl.ClearStencil(static_cast<GLint>(stencil));
    m_gl.StencilMask(~0u);
  }
  if (!mask) return DeviceResult::Ok;
  // Direct3D 9 clears the viewport of the targets, not the whole targets.
  const DeviceViewport& viewport = m_resources.Viewport();
  // GL's clear ignores the viewport, so the scissor rectangle confines it.
  m_gl.SetScissorTest(true);
  m_gl.Scissor(viewport.x, viewport.y, viewport.width, viewport.height);
  m_gl.Clear(mask);
  // Draws do not set the scissor test, so one left on would cut them to this rectangle.
  m_gl.SetScissorTest(false);
  m_statesApplied = false;  // the masks changed for the clear
  return DeviceResult::Ok;
}

// Only records the value; ApplyRenderStates sends it at the next draw. Setting a value that is
// already there costs nothing, since the states stay marked as applied.
void CGLDevice::SetRenderState(DeviceRenderState state, uint32_t value) {
  if (!DeviceRules::RenderStateOk(state)) return;
  uint32_t& slot = m_renderStates[static_cast<size_t>(state)];
  if (slot == value) return;
  slot = value;
  m_statesApplied = false;
}

// Unlike render states, a change goes to GL at once, because it is kept in the stage's sampler
// object.
void CGLDevice::SetSamplerState(uint32_t stage, DeviceSamplerState state, uint32_t value) {
  if (!DeviceRules::SamplerStateOk(stage, state)) return;
  uint32_t& slot = m_samplerStates[stage][static_cast<size_t>(state)];
  if (slot == value) return;
  slot = value;
  const GLuint sampler = m_samplers[stage];
  switch (state) {
    case DeviceSamplerState::MagFilter:
      m_gl.SamplerParameter(sampler, GL_TEXTURE_MAG_FILTER, value == DeviceFilter::Linear ? GL_LINEAR : GL_NEAREST);
      break;
    case DeviceSamplerState::MinFilter:
      // Anything but Linear means nearest. Neither value uses mipmaps, so only the base level is
      // sampled.
      m_gl.SamplerParameter(sampler, GL_TEXTURE_MIN_FILTER, value == DeviceFilter::Linear ? GL_LINEAR : GL_NEAREST);
      break;
    case DeviceSamplerState::AddressU:
    case DeviceSamplerState::AddressV: {
      // Any mode other than clamp and mirror repeats.
      const GLint mode = value == DeviceAddress::Clamp    ? GL_CLAMP_TO_EDGE
                         : value == DeviceAddress::Mirror ? GL_MIRRORED_REPEAT
                                                          : GL_REPEAT;
      m_gl.SamplerParameter(sampler, state == DeviceSamplerState::AddressU ? GL_TEXTURE_WRAP_S : GL_TEXTURE_WRAP_T,
                            mode);
      break;
    }
    // Other sampler states are remembered but send nothing to GL.
    default:
      break;
  }
}

// Only stage 0 is kept; settings for later stages are dropped. No dirty flag is needed, as the
// values are read afresh for each draw.
void CGLDevice::SetTextureStageState(uint32_t stage, DeviceStageState state, uint32_t value) {
  if (DeviceRules::StageStateOk(stage, state) && stage == 0) m_stageStates[static_cast<size_t>(state)] = value;
}

// Copies the matrix, so the caller's array need not outlive the call. The combined matrices are
// worked out at the next uniform update, however many transforms change before it.
void CGLDevice::SetTransform(DeviceTransform which, const float matrix[16]) {
  if (which >= DeviceTransform::Count || !matrix) return;
  memcpy(m_transforms[static_cast<size_t>(which)], matrix, sizeof(float) * 16);
  m_transformsDirty = true;
}

void CGLDevice::ResetStates() {
  for (size_t i = 0; i < m_renderStates.size(); ++i) {
    m_renderStates[i] = DeviceRenderState_Default(static_cast<DeviceRenderState>(i));
  }
  // Without an automatic depth buffer the depth test starts off, as Direct3D 9 has it.
  if (!m_params.autoDepthStencil) m_renderStates[static_cast<size_t>(DeviceRenderState::ZEnable)] = 0;
  for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
    for (uint32_t s = 0; s < static_cast<uint32_t>(DeviceSamplerState::Count); ++s) {
      // Force every sampler parameter out once.
      m_samplerStates[stage][s] = ~0u;
      // SetSamplerState skips values equal to the stored one; the ~0u put there just before gets
      // the default past that test.
      SetSamplerState(stage, static_cast<DeviceSamplerState>(s),
                      DeviceSamplerState_Default(static_cast<DeviceSamplerState>(s)));
    }
  }
  for (size_t i = 0; i < m_stageStates.size(); ++i)
    m_stageStates[i] = DeviceStageState_Default(static_cast<DeviceStageState>(i));
  for (auto& m : m_transforms) {
    memset(m, 0, sizeof(float) * 16);
    // Elements 0, 5, 10 and 15 are the diagonal, so each transform starts as the identity.
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  m_transformsDirty = true;
  m_resources.ResetBindings();
  m_statesApplied = false;
  // Direct3D's blend factor starts as opaque white.
  m_gl.BlendColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void CGLDevice::ApplySwapInterval() {
  // Every interval except Immediate waits for one refresh, including those that ask for several.
  const int interval = m_params.presentInterval == DevicePresentInterval::Immediate ? 0 : 1;
  // Offscreen and some window systems have no swap control; presenting still works.
  SDL_GL_SetSwapInterval(interval);
}

// Sends the whole set of render states, but only if something changed since the last time.
// SetRenderState, ResetStates, Clear and Present ask for it by dropping the flag.
void CGLDevice::ApplyRenderStates() {
  if (m_statesApplied) return;
  m_statesApplied = true;
  const bool zEnable = State(DeviceRenderState::ZEnable) != 0;
  m_gl.SetDepthTest(zEnable);
  m_gl.DepthFunc(CompareToGL(State(DeviceRenderState::ZFunc)));
  m_gl.DepthMask(State(DeviceRenderState::ZWriteEnable) != 0);
  const uint32_t fill = State(DeviceRenderState::FillMode);
  m_gl.PolygonMode(fill == DeviceFill::Point ? GL_POINT : fill == DeviceFill::Wireframe ? GL_LINE : GL_FILL);
  m_gl.SetBlend(State(DeviceRenderState::AlphaBlendEnable) != 0);
  GLenum source = BlendToGL(State(DeviceRenderState::SrcBlend));
  GLenum destination = BlendToGL(State(DeviceRenderState::DestBlend));
  // These two source values fix both factors, so whatever DestBlend holds is overridden.
  if (State(DeviceRenderState::SrcBlend) == DeviceBlend::BothSrcAlpha) {
    source = GL_SRC_ALPHA;
    destination = GL_ONE_MINUS_SRC_ALPHA;
  } else if (State(DeviceRenderState::SrcBlend) == DeviceBlend::BothInvSrcAlpha) {
    source = GL_ONE_MINUS_SRC_ALPHA;
    destination = GL_SRC_ALPHA;
  }
  m_gl.BlendFunc(source, destination);
  // The y mirror of the output keeps the numbers of a triangle's screen corners, so a
  // triangle clockwise on Direct3D's y-down screen is counter-clockwise to GL.
  const uint32_t cull = State(DeviceRenderState::CullMode);
  m_gl.SetCullFace(cull == DeviceCull::Clockwise || cull == DeviceCull::CounterClockwise);
  // GL culls back faces by default, so the front face names the winding to keep. Culling
  // Direct3D's clockwise triangles means dropping GL's counter-clockwise ones, hence GL_CW as
  // front.
  m_gl.FrontFace(cull == DeviceCull::Clockwise ? GL_CW : GL_CCW);
  const uint32_t mask = State(DeviceRenderState::ColorWriteEnable);
  // Bits 1, 2, 4 and 8 are red, green, blue and alpha; a mask of 7 leaves the target's alpha
  // alone.
  m_gl.ColorMask(mask & 1, mask & 2, mask & 4, mask & 8);
  const bool stencil = State(DeviceRenderState::StencilEnable) != 0;
  m_gl.SetStencilTest(stencil);
  // The function and operations matter only with the test on. Turning it on drops the applied
  // flag, so changes made while it was off are sent then.
  if (stencil) {
    m_gl.StencilFunc(CompareToGL(State(DeviceRenderState::StencilFunc)),
                     static_cast<GLint>(State(DeviceRenderState::StencilRef)), State(DeviceRenderState::StencilMask));
    m_gl.StencilOp(StencilOpToGL(State(DeviceRenderState::StencilFail)),
                   StencilOpToGL(State(DeviceRenderState::StencilZFail)),
                   StencilOpToGL(State(DeviceRenderState::StencilPass)));
  }
  m_gl.StencilMask(State(DeviceRenderState::StencilWriteMask));
}

// Uniform values belong to a program object, so they are sent for whichever program this draw
// uses. PrepareDraw makes it current first.
void CGLDevice::UpdateUniforms(CGLProgram& program) {
  // The products are shared by all programs and recomputed only after a transform changed. World
  // comes first, then view, then projection, to suit row vectors.
  if (m_transformsDirty) {
    float worldView[16];
    Multiply(m_transforms[static_cast<size_t>(DeviceTransform::World)],
             m_transforms[static_cast<size_t>(DeviceTransform::View)], worldView);
    memcpy(m_worldView, worldView, sizeof worldView);
    Multiply(worldView, m_transforms[static_cast<size_t>(DeviceTransform::Projection)], m_worldViewProjection);
    m_transformsDirty = false;
  }
  const DeviceViewport& viewport = m_resources.Viewport();
  program.SetMatrix(m_gl, GLUniform::WorldViewProjection, m_worldViewProjection);
  program.SetMatrix(m_gl, GLUniform::WorldView, m_worldView);
  // Clip space spans 2 units across the viewport, so 1/width is half a pixel: 0.0015625 at 640
  // wide. The lower limit of 1 avoids dividing by zero for an empty viewport.
  program.SetVec2(m_gl, GLUniform::PixelShift, 1.0f / static_cast<float>(std::max(1, viewport.width)),
                  1.0f / static_cast<float>(std::max(1, viewport.height)));
  program.SetInt(m_gl, GLUniform::HasTexture, m_resources.StageTexture(0) ? 1 : 0);
  program.SetIVec3(m_gl, GLUniform::ColourStage, static_cast<int32_t>(m_stageStates[0]),
                   static_cast<int32_t>(m_stageStates[1]), static_cast<int32_t>(m_stageStates[2]));
  program.SetIVec3(m_gl, GLUniform::AlphaStage, static_cast<int32_t>(m_stageStates[3]),
                   static_cast<int32_t>(m_stageStates[4]), static_cast<int32_t>(m_stageStates[5]));
  const bool alphaTest = State(DeviceRenderState::AlphaTestEnable) != 0;
  // A disabled test is sent as Always, so the shader needs no separate switch.
  program.SetInt(m_gl, GLUniform::AlphaFunc,
                 alphaTest ? static_cast<int32_t>(State(DeviceRenderState::AlphaFunc))
                           : static_cast<int32_t>(DeviceCompare::Always));
  // Only the low byte counts, and it is sent on a scale of 0 to 255, not 0 to 1.
  program.SetFloat(m_gl, GLUniform::AlphaRef, static_cast<float>(State(DeviceRenderState::AlphaRef) & 0xFF));

  int32_t fogMode = 0, fogSource = GLFog_None;
  if (State(DeviceRenderState::FogEnable) != 0) {
    const uint32_t table = State(DeviceRenderState::FogTableMode);
    const uint32_t vertex = State(DeviceRenderState::FogVertexMode);
    const float* projection = m_transforms[static_cast<size_t>(DeviceTransform::Projection)];
    // Table fog wins when both kinds are set, and vertex fog is looked at only without it.
    if (table != DeviceFog::None) {
      fogMode = static_cast<int32_t>(table);
      // Table fog reads depth under an orthographic projection and eye distance (w) under
      // a perspective one.
      fogSource = projection[11] == 0.0f ? GLFog_Depth : GLFog_W;
    } else if (vertex != DeviceFog::None) {
      fogMode = static_cast<int32_t>(vertex);
      // Range fog measures the true distance from the eye; otherwise the depth along the view axis
      // is used.
      fogSource = State(DeviceRenderState::RangeFogEnable) != 0 ? GLFog_EyeDistance : GLFog_EyeZ;
    }
  }
  program.SetInt(m_gl, GLUniform::FogMode, fogMode);
  program.SetInt(m_gl, GLUniform::FogSource, fogSource);
  // With fog off the program keeps its old range and colour, which mode 0 leaves unused.
  if (fogMode != 0) {
    program.SetVec2(m_gl, GLUniform::FogRange, BitsToFloat(State(DeviceRenderState::FogStart)),
                    BitsToFloat(State(DeviceRenderState::FogEnd)));
    const uint32_t c = State(DeviceRenderState::FogColor);
    program.SetVec4(m_gl, GLUniform::FogColour, Channel(c, 16), Channel(c, 8), Channel(c, 0), 1.0f);
  }
}

// Builds both lit programs at the first draw with lighting on and remembers the outcome. A failure
// is therefore logged once and not retried at every draw; null then sends the draw to an unlit
// program.
CGLProgram* CGLDevice::LitProgram(bool flat) {
  if (State(DeviceRenderState::Lighting) == 0) return nullptr;
  if (m_litPrograms == LitPrograms::NotBuilt) {
    char log[2048] = {};
    const bool built = m_litSmooth.Build(m_gl, false, GLFixedFragment::Combined, log, sizeof log, true) &&
                       m_litFlat.Build(m_gl, true, GLFixedFragment::Combined, log, sizeof log, true);
    m_litPrograms = built ? LitPrograms::Built : LitPrograms::Failed;
    if (!built)
      g_RunnerLog->Output("GPU: [gl] the lighting shaders do not build; lit vertices keep their colours: %s\n", log);
  }
  if (m_litPrograms != LitPrograms::Built) return nullptr;
  return flat ? &m_litFlat : &m_litSmooth;
}

// Lights are given in world space and lit in view space, as the view matrix stands at the draw.
GLLights CGLDevice::ViewLights() const {
  GLLights out;
  const float* view = m_transforms[static_cast<size_t>(DeviceTransform::View)];
  for (int i = 0; i < 3; ++i) {
    // Shifts of 16, 8 and 0 pick red, green and blue; a red byte of 0x80 gives 128/255, about 0.5,
    // times the material's red.
    out.ambient[i] = m_material.ambient[i] * static_cast<float>((m_ambient >> (16 - 8 * i)) & 0xFF) / 255.0f;
  }
  out.ambient[3] = 1;
  for (int light = 0; light < kGLLights; ++light) {
    const DeviceLight& l = m_lights[light];
    // Lights that are off, and types other than point and directional, add nothing and keep the
    // slot's initial values.
    if (!m_lightOn[light] || (l.type != DeviceLightType::Point && l.type != DeviceLightType::Directional)) continue;
    out.kind[light] = static_cast<int32_t>(l.type);
    // Light and material colours are multiplied here, so the shader receives one colour per light.
    for (int i = 0; i < 3; ++i) out.colour[light][i] = l.diffuse[i] * m_material.diffuse[i];
    out.colour[light][3] = 1;
    float* v = out.vector[light];
    if (l.type == DeviceLightType::Point) {
      for (int i = 0; i < 3; ++i) {
        // The position is a row vector with w of 1, so the view's last row, elements 12 to 14,
        // adds the translation.
        v[i] = l.position[0] * view[i] + l.position[1] * view[4 + i] + l.position[2] * view[8 + i] + view[12 + i];
      }
      v[3] = l.range;
      out.attenuation[light][0] = l.attenuation0;
      out.attenuation[light][1] = l.attenuation1;
      out.attenuation[light][2] = l.attenuation2;
    } else {
      float length = 0;
      for (int i = 0; i < 3; ++i) {
        // A direction takes no translation. Negating it makes the vector point towards the light:
        // under an identity view, light shining along (0, -1, 0) gives (0, 1, 0).
        v[i] = -(l.direction[0] * view[i] + l.direction[1] * view[4 + i] + l.direction[2] * view[8 + i]);
        length += v[i] * v[i];
      }
      // The given direction need not have unit length, and the view may scale it: (0, -2, 0)
      // becomes (0, 2, 0) above and (0, 1, 0) once divided by its length.
      length = std::sqrt(length);
      // A zero direction lights nothing rather than spreading non-finite values.
      for (int i = 0; i < 3; ++i) v[i] = length > 0 ? v[i] / length : 0.0f;
    }
  }
  return out;
}
