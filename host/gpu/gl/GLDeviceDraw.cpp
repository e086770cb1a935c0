// The GL device's buffers and draws: vertex buffers and their locks, the vertex attributes of
// the current layout, and the two draw calls (from a buffer, from caller memory through the
// stream ring).
#include <cstring>

#include "host/gpu/gl/GLDeviceInternal.h"

namespace {

GLenum PrimitiveToGL(PrimitiveKind kind) {
  switch (kind) {
    case PrimitiveKind::PointList:
      return GL_POINTS;
    case PrimitiveKind::LineList:
      return GL_LINES;
    case PrimitiveKind::LineStrip:
      return GL_LINE_STRIP;
    case PrimitiveKind::TriangleList:
      return GL_TRIANGLES;
    case PrimitiveKind::TriangleStrip:
      return GL_TRIANGLE_STRIP;
    default:
      return GL_TRIANGLE_FAN;
  }
}

GLuint AttributeLocation(const DeviceVertexElement& e) {
  switch (e.usage) {
    case DeclUsage::Position:
      return e.usageIndex == 0 ? GLAttrib_Position : ~0u;
    case DeclUsage::Normal:
      return e.usageIndex == 0 ? GLAttrib_Normal : ~0u;
    case DeclUsage::Color:
      return e.usageIndex == 0 ? GLAttrib_Colour0 : e.usageIndex == 1 ? GLAttrib_Colour1 : ~0u;
    case DeclUsage::TexCoord:
      return e.usageIndex < 8 ? GLAttrib_TexCoord0 + e.usageIndex : ~0u;
    case DeclUsage::BlendWeight:
      return GLAttrib_BlendWeight;
    case DeclUsage::BlendIndices:
      return GLAttrib_BlendIndices;
    case DeclUsage::Tangent:
      return GLAttrib_Tangent;
    case DeclUsage::Binormal:
      return GLAttrib_Binormal;
    default:
      return ~0u;
  }
}

}  // namespace

// ---- Vertex buffers ---------------------------------------------------------------------------

VertexBufferHandle CGLDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool) {
  if (bytes == 0) return {};
  Resources::Buffer buffer;
  buffer.native = m_gl.CreateBuffer();
  buffer.bytes = bytes;
  buffer.usage = usage;
  buffer.pool = pool;
  m_gl.BindArrayBuffer(buffer.native);
  m_gl.BufferData(bytes, nullptr, (usage & DeviceUsage::Dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  return m_resources.AddBuffer(buffer);
}

void* CGLDevice::LockVertexBuffer(VertexBufferHandle handle, uint32_t offset, uint32_t bytes, uint32_t flags) {
  Resources::Buffer* const buffer = m_resources.BufferToLock(handle, offset, bytes);
  if (!buffer) return nullptr;
  // Discard drops the whole old contents (the driver hands out fresh storage while draws
  // still read the old); no-overwrite promises not to touch what pending draws read, so the
  // map need not wait for them.
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (flags & DeviceLock::Discard) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
  if (flags & DeviceLock::NoOverwrite) access |= GL_MAP_UNSYNCHRONIZED_BIT;
  m_gl.BindArrayBuffer(buffer->native);
  void* const data = m_gl.MapBufferRange(offset, bytes, access);
  if (!data) return nullptr;
  buffer->locked = true;
  return data;
}

DeviceResult CGLDevice::UnlockVertexBuffer(VertexBufferHandle handle) {
  const Resources::Buffer* const buffer = m_resources.BufferToUnlock(handle);
  if (!buffer) return DeviceResult::InvalidCall;
  m_gl.BindArrayBuffer(buffer->native);
  return m_gl.UnmapBuffer() ? DeviceResult::Ok : DeviceResult::DeviceLost;
}

void CGLDevice::FreeBuffer(Resources::Buffer& buffer) {
  if (buffer.locked) {
    m_gl.BindArrayBuffer(buffer.native);
    m_gl.UnmapBuffer();
  }
  m_gl.DeleteBuffer(buffer.native);
}

// ---- Draws ------------------------------------------------------------------------------------

DeviceResult CGLDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
  if (!m_resources.DrawAllowed(kind, "DrawPrimitive")) return DeviceResult::InvalidCall;
  const int32_t vertices = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
  const Resources::Buffer* const buffer = m_resources.StreamForDraw(startVertex, vertices);
  if (!buffer) return DeviceResult::InvalidCall;
  if (vertices <= 0) return DeviceResult::Ok;
  const Resources::StreamSource& stream = m_resources.Stream();
  if (!PrepareDraw(buffer->native, stream.offset, stream.stride)) return DeviceResult::InvalidCall;
  m_gl.DrawArrays(PrimitiveToGL(kind), static_cast<GLint>(startVertex), vertices);
  return DeviceResult::Ok;
}

DeviceResult CGLDevice::DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                                        uint32_t stride) {
  if (!m_resources.UserDrawAllowed(kind, vertices, stride)) return DeviceResult::InvalidCall;
  const int32_t count = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
  if (count <= 0) return DeviceResult::Ok;
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(count) * stride;
  m_gl.BindArrayBuffer(m_stream);
  if (bytes > m_streamBytes) {
    m_streamBytes = bytes;
    m_gl.BufferData(m_streamBytes, nullptr, GL_STREAM_DRAW);
    m_streamAt = 0;
  }
  GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
  if (m_streamAt + bytes > m_streamBytes) {
    m_streamAt = 0;
    access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
  }
  void* const data = m_gl.MapBufferRange(m_streamAt, bytes, access);
  if (!data) return DeviceResult::OutOfMemory;
  memcpy(data, vertices, static_cast<size_t>(bytes));
  m_gl.UnmapBuffer();
  const GLintptr at = m_streamAt;
  m_streamAt += bytes;
  if (!PrepareDraw(m_stream, static_cast<uint32_t>(at), stride)) return DeviceResult::InvalidCall;
  m_gl.DrawArrays(PrimitiveToGL(kind), 0, count);
  return DeviceResult::Ok;
}

void CGLDevice::SetupAttributes(GLuint buffer, uintptr_t base, GLsizei stride) {
  bool used[CGLState::kAttribs] = {};
  const uint32_t fvf = m_resources.FVF();
  if (fvf) {
    uintptr_t offset = base;
    if (fvf & FVF_XYZ) {
      m_gl.AttribPointer(GLAttrib_Position, 3, GL_FLOAT, false, stride, offset, buffer);
      used[GLAttrib_Position] = true;
      offset += 12;
    }
    if (fvf & FVF_NORMAL) {
      m_gl.AttribPointer(GLAttrib_Normal, 3, GL_FLOAT, false, stride, offset, buffer);
      used[GLAttrib_Normal] = true;
      offset += 12;
    }
    if (fvf & FVF_DIFFUSE) {
      // 0xAARRGGBB words are the bytes B, G, R, A: GL reads them in that order with size BGRA.
      m_gl.AttribPointer(GLAttrib_Colour0, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offset, buffer);
      used[GLAttrib_Colour0] = true;
      offset += 4;
    }
    if (fvf & FVF_TEX1) {
      m_gl.AttribPointer(GLAttrib_TexCoord0, 2, GL_FLOAT, false, stride, offset, buffer);
      used[GLAttrib_TexCoord0] = true;
    }
  } else if (const Resources::Declaration* const elements =
                 m_resources.FindDeclaration(m_resources.CurrentDeclaration())) {
    for (const DeviceVertexElement& e : *elements) {
      const GLuint location = AttributeLocation(e);
      if (location >= CGLState::kAttribs || used[location]) continue;
      const uintptr_t offset = base + e.offset;
      switch (e.type) {
        case DeclType::Float1:
          m_gl.AttribPointer(location, 1, GL_FLOAT, false, stride, offset, buffer);
          break;
        case DeclType::Float2:
          m_gl.AttribPointer(location, 2, GL_FLOAT, false, stride, offset, buffer);
          break;
        case DeclType::Float3:
          m_gl.AttribPointer(location, 3, GL_FLOAT, false, stride, offset, buffer);
          break;
        case DeclType::Float4:
          m_gl.AttribPointer(location, 4, GL_FLOAT, false, stride, offset, buffer);
          break;
        case DeclType::Color:
          m_gl.AttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, true, stride, offset, buffer);
          break;
        case DeclType::UByte4:
          m_gl.AttribPointer(location, 4, GL_UNSIGNED_BYTE, false, stride, offset, buffer);
          break;
        default:
          continue;
      }
      used[location] = true;
    }
  }
  for (GLuint i = 0; i < CGLState::kAttribs; ++i) m_gl.EnableAttrib(i, used[i]);
}

namespace {

// A combine stage that multiplies the texture by the diffuse colour (either order).
bool IsTextureTimesDiffuse(uint32_t op, uint32_t arg1, uint32_t arg2) {
  return op == DeviceTextureOp::Modulate &&
         ((arg1 == DeviceTextureArg::Texture) != (arg2 == DeviceTextureArg::Texture));
}

}  // namespace

GLFixedFragment CGLDevice::FixedFragment() const {
  const bool alphaTest =
      State(DeviceRenderState::AlphaTestEnable) != 0 && State(DeviceRenderState::AlphaFunc) != DeviceCompare::Always;
  const bool common = !alphaTest && State(DeviceRenderState::FogEnable) == 0 &&
                      IsTextureTimesDiffuse(m_stageStates[0], m_stageStates[1], m_stageStates[2]) &&
                      IsTextureTimesDiffuse(m_stageStates[3], m_stageStates[4], m_stageStates[5]);
  if (!common) return GLFixedFragment::Combined;
  // Without a texture the combined program's texel is white, and white times the diffuse
  // colour is that colour to the bit.
  return m_resources.StageTexture(0) ? GLFixedFragment::TextureTimesDiffuse : GLFixedFragment::Diffuse;
}

bool CGLDevice::PrepareDraw(GLuint buffer, uint32_t offset, uint32_t stride) {
  if (!BindTargets()) return false;
  const DeviceViewport& viewport = m_resources.Viewport();
  m_gl.Viewport(viewport.x, viewport.y, viewport.width, viewport.height);
  m_gl.DepthRange(viewport.minZ, viewport.maxZ);
  ApplyRenderStates();
  for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
    const Resources::Texture* const texture = m_resources.FindTexture(m_resources.StageTexture(stage));
    m_gl.BindTexture(static_cast<int>(stage), texture ? texture->native : 0);
  }
  if (const ScriptProgram* script = CurrentScriptProgram()) {
    UseScriptProgram(*script);
  } else {
    const bool flat = State(DeviceRenderState::ShadeMode) == DeviceShade::Flat;
    if (CGLProgram* lit = LitProgram(flat)) {
      m_gl.UseProgram(lit->Id());
      UpdateUniforms(*lit);
      lit->SetLights(m_gl, ViewLights());
      SetupAttributes(buffer, offset, static_cast<GLsizei>(stride));
      return true;
    }
    const GLFixedFragment fragment = FixedFragment();
    CGLProgram& program = fragment == GLFixedFragment::TextureTimesDiffuse ? (flat ? m_modulateFlat : m_modulateSmooth)
                          : fragment == GLFixedFragment::Diffuse           ? (flat ? m_diffuseFlat : m_diffuseSmooth)
                                                                           : (flat ? m_flat : m_smooth);
    m_gl.UseProgram(program.Id());
    UpdateUniforms(program);
  }
  SetupAttributes(buffer, offset, static_cast<GLsizei>(stride));
  return true;
}
