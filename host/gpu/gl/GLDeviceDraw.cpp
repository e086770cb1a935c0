// The GL device's buffers and draws: vertex buffers and their locks, the vertex attributes of
// the current layout, and the two draw calls (from a buffer, from caller memory through the
// stream ring).
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/gpu/gl/GLDeviceInternal.h"

namespace {

// Any kind without a case of its own, triangle fans included, draws as a fan.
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

// Gives the shader slot for a declaration element, or ~0u when there is none, which
// SetupAttributes skips because it exceeds its slot count. Texture coordinates take consecutive
// slots, so index 3 lands on GLAttrib_TexCoord0 + 3. The blend, tangent and binormal usages ignore
// their index, so repeated ones compete for one slot.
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
  // A buffer lives in one of two places: a GL object, or plain memory when it is dynamic. A zero
  // native.name marks the memory kind, and lock, unlock, free and draw all branch on it. A size of
  // zero yields an empty handle.
  if (bytes == 0) return {};
  Resources::Buffer buffer;
  buffer.bytes = bytes;
  buffer.usage = usage;
  buffer.pool = pool;
  if (usage & DeviceUsage::Dynamic) {
    // Rewritten every frame and drawn once: kept in memory and streamed at the draw.
    buffer.native.memory.resize(bytes);
  } else {
    buffer.native.name = m_gl.CreateBuffer();
    m_gl.BindArrayBuffer(buffer.native.name);
    // Allocates storage without filling it; the contents are undefined until a lock writes them.
    m_gl.BufferData(bytes, nullptr, GL_STATIC_DRAW);
  }
  return m_resources.AddBuffer(std::move(buffer));
}

// The returned pointer already includes the offset, so the caller writes from its start. For a GL
// buffer it is a mapping that ends at the unlock; for a memory buffer it points straight into the
// kept copy.
void* CGLDevice::LockVertexBuffer(VertexBufferHandle handle, uint32_t offset, uint32_t bytes, uint32_t flags) {
  Resources::Buffer* const buffer = m_resources.BufferToLock(handle, offset, bytes);
  if (!buffer) return nullptr;
  if (!buffer->native.name) {
    // Discard and no-overwrite need nothing here: every draw sends what it reads.
    buffer->locked = true;
    return buffer->native.memory.data() + offset;
  }
  // Discard drops the whole old contents (the driver hands out fresh storage while draws
  // still read the old); no-overwrite promises not to touch what pending draws read, so the
  // map need not wait for them.
  GLbitfield access = GL_MAP_WRITE_BIT;
  if (flags & DeviceLock::Discard) access |= GL_MAP_INVALIDATE_BUFFER_BIT;
  if (flags & DeviceLock::NoOverwrite) access |= GL_MAP_UNSYNCHRONIZED_BIT;
  m_gl.BindArrayBuffer(buffer->native.name);
  // With neither flag set, the map may have to wait until draws that read this buffer have
  // finished.
  void* const data = m_gl.MapBufferRange(offset, bytes, access);
  // The locked mark is set only after a successful map; otherwise FreeBuffer and Reset would unmap
  // a buffer that was never mapped.
  if (!data) return nullptr;
  buffer->locked = true;
  return data;
}

DeviceResult CGLDevice::UnlockVertexBuffer(VertexBufferHandle handle) {
  const Resources::Buffer* const buffer = m_resources.BufferToUnlock(handle);
  if (!buffer) return DeviceResult::InvalidCall;
  if (!buffer->native.name) return DeviceResult::Ok;
  m_gl.BindArrayBuffer(buffer->native.name);
  // GL returns false when the storage was lost while mapped. The contents are then undefined, and
  // DeviceLost tells the caller that the write did not hold.
  return m_gl.UnmapBuffer() ? DeviceResult::Ok : DeviceResult::DeviceLost;
}

// A memory buffer has no GL object to delete. One that is still locked gets unmapped before its
// name goes.
void CGLDevice::FreeBuffer(Resources::Buffer& buffer) {
  if (!buffer.native.name) return;
  if (buffer.locked) {
    m_gl.BindArrayBuffer(buffer.native.name);
    m_gl.UnmapBuffer();
  }
  m_gl.DeleteBuffer(buffer.native.name);
}

// ---- Draws ------------------------------------------------------------------------------------

namespace {

// Whether the triangle list is all quads: each six vertices a, b, c, c, d, a, to the byte.
// Such a list draws the same triangles, in the same order and with the same first vertices, as
// a, b, c, d indexed 0, 1, 2, 2, 3, 0.
template <size_t Stride>
bool AreQuadsOf(const uint8_t* v, int32_t quads, size_t stride) {
  // A non-zero Stride gives memcmp a size known at compile time, which can be inlined; zero means
  // the run-time stride is used.
  const size_t s = Stride ? Stride : stride;
  for (int32_t q = 0; q < quads; ++q, v += kQuadVertices * s) {
    // At stride 24 this compares bytes 48 to 71 with 72 to 95 (both c) and bytes 0 to 23 with 120
    // to 143 (both a). Vertices equal in value but not in bytes, such as 0.0 and -0.0, do not
    // match.
    if (memcmp(v + 2 * s, v + 3 * s, Stride ? Stride : s) != 0 || memcmp(v, v + 5 * s, Stride ? Stride : s) != 0)
      return false;
  }
  return true;
}

// Keeps vertices 0, 1, 2 and 4 of each six, which are a, b, c and d, and drops the repeats at 3
// and 5. At stride 24 a quad shrinks from 144 to 96 bytes. The output needs 4 * quads * stride
// bytes and must not overlap the input.
template <size_t Stride>
void PackQuadsOf(uint8_t* out, const uint8_t* v, int32_t quads, size_t stride) {
  const size_t s = Stride ? Stride : stride;
  for (int32_t q = 0; q < quads; ++q, v += kQuadVertices * s, out += 4 * s) {
    memcpy(out, v, 3 * (Stride ? Stride : s));
    memcpy(out + 3 * s, v + 4 * s, Stride ? Stride : s);
  }
}

// Stride 24 goes to the constant-size version and every other stride to the general one; the
// answer is the same either way. PackQuads splits in the same way.
bool AreQuads(const uint8_t* v, int32_t quads, uint32_t stride) {
  return stride == 24 ? AreQuadsOf<24>(v, quads, stride) : AreQuadsOf<0>(v, quads, stride);
}

void PackQuads(uint8_t* out, const uint8_t* v, int32_t quads, uint32_t stride) {
  if (stride == 24) {
    PackQuadsOf<24>(out, v, quads, stride);
  } else {
    PackQuadsOf<0>(out, v, quads, stride);
  }
}

}  // namespace

// Makes the shared index buffer cover at least this many quads. It only grows, and since every
// quad follows the same pattern, one buffer serves every quad draw. False sends the caller back to
// unindexed drawing.
bool CGLDevice::EnsureQuadIndices(int64_t quads) {
  if (quads <= m_quadIndexCount) return true;
  // Four vertices a quad, so a quad's indices stay below 2^32 up to 2^30 quads.
  if (quads > (int64_t{1} << 30)) return false;
  // Doubling keeps reallocations rare: with 4096 quads present, a request for 10000 goes from 8192
  // to 16384.
  int64_t count = std::max<int64_t>(m_quadIndexCount * 2, 4096);
  while (count < quads) count *= 2;
  count = std::min<int64_t>(count, int64_t{1} << 30);
  std::vector<uint32_t> indices(static_cast<size_t>(count) * 6);
  for (int64_t q = 0; q < count; ++q) {
    // Quad 1 starts at vertex 4 and gets 4, 5, 6, 6, 7, 4. Numbering starts at 0 for every batch
    // because the attribute pointers, not the indices, carry the batch's place in the ring.
    const uint32_t first = static_cast<uint32_t>(q * 4);
    uint32_t* const i = &indices[static_cast<size_t>(q) * 6];
    i[0] = first, i[1] = first + 1, i[2] = first + 2, i[3] = first + 2, i[4] = first + 3, i[5] = first;
  }
  // The element buffer is the vertex array's own binding; the device draws with its one array.
  m_gl.BindVertexArray(m_vao);
  // Replaces the whole storage, so the indices are written again from quad 0 rather than appended.
  m_gl.ElementBufferData(static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(), GL_STATIC_DRAW);
  m_quadIndexCount = count;
  return true;
}

// Hands out the next stretch of the ring for writing and puts its byte offset in at. The stream
// buffer is left bound and mapped, so the caller has to unmap it before drawing. On failure it
// returns null, and at is not written.
void* CGLDevice::MapStream(GLsizeiptr bytes, GLintptr& at) {
  m_gl.BindArrayBuffer(m_stream);
  // A draw larger than the ring replaces it with one of exactly that size. This draw then fills
  // it, and the next one wraps.
  if (bytes > m_streamBytes) {
    m_streamBytes = bytes;
    m_gl.BufferData(m_streamBytes, nullptr, GL_STREAM_DRAW);
    m_streamAt = 0;
  }
  // Draws still in flight read the ring behind the write position: writing ahead of it needs
  // no wait, and a wrap takes fresh storage.
  GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
  // For example, with the write position at 4194000 in a ring of 4194304 bytes, 960 more would end
  // at 4194960, so the write restarts at 0. The unused tail is skipped, as one draw's vertices
  // must be contiguous.
  if (m_streamAt + bytes > m_streamBytes) {
    m_streamAt = 0;
    access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
  }
  void* const data = m_gl.MapBufferRange(m_streamAt, bytes, access);
  if (!data) return nullptr;
  at = m_streamAt;
  m_streamAt += bytes;
  return data;
}

// Copies the vertices into the ring and draws them from there. Twelve vertices forming two quads
// at stride 24 upload 8 * 24 = 192 bytes instead of 288 and draw through 12 indices.
DeviceResult CGLDevice::DrawFromMemory(PrimitiveKind kind, const uint8_t* vertices, int32_t count, uint32_t stride) {
  const int32_t quads = count / kQuadVertices;
  // The cheap tests come first, so vertices are compared only for triangle lists of whole quads.
  // The index buffer is asked last: it grows only for a list that qualifies, and a refusal merely
  // selects the plain path.
  const bool asQuads = kind == PrimitiveKind::TriangleList && count % kQuadVertices == 0 &&
                       AreQuads(vertices, quads, stride) && EnsureQuadIndices(quads);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(asQuads ? quads * 4 : count) * stride;
  GLintptr at = 0;
  void* const data = MapStream(bytes, at);
  if (!data) return DeviceResult::OutOfMemory;
  if (asQuads) {
    PackQuads(static_cast<uint8_t*>(data), vertices, quads, stride);
  } else {
    memcpy(data, vertices, static_cast<size_t>(bytes));
  }
  // GL refuses to draw from a buffer that is still mapped this way.
  m_gl.UnmapBuffer();
  // The ring offset becomes the attribute base, which is why both draws below count from vertex 0.
  if (!PrepareDraw(m_stream, static_cast<uint32_t>(at), stride)) return DeviceResult::InvalidCall;
  if (asQuads) {
    m_gl.DrawElements(GL_TRIANGLES, quads * 6);
  } else {
    m_gl.DrawArrays(PrimitiveToGL(kind), 0, count);
  }
  return DeviceResult::Ok;
}

DeviceResult CGLDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
  if (!m_resources.DrawAllowed(kind, "DrawPrimitive")) return DeviceResult::InvalidCall;
  const int32_t vertices = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
  // Looked up before the count is tested, so an empty draw without a usable stream still reports
  // InvalidCall instead of Ok.
  const Resources::Buffer* const buffer = m_resources.StreamForDraw(startVertex, vertices);
  if (!buffer) return DeviceResult::InvalidCall;
  if (vertices <= 0) return DeviceResult::Ok;
  const Resources::StreamSource& stream = m_resources.Stream();
  if (!buffer->native.name) {
    // With stream offset 48, start vertex 10 and stride 24, reading begins at byte 48 + 240 = 288.
    const size_t first = stream.offset + static_cast<size_t>(startVertex) * stream.stride;
    return DrawFromMemory(kind, buffer->native.memory.data() + first, vertices, stream.stride);
  }
  if (!PrepareDraw(buffer->native.name, stream.offset, stream.stride)) return DeviceResult::InvalidCall;
  // The start vertex is passed here, so the attribute base holds the stream offset alone; adding
  // it to both would count it twice.
  m_gl.DrawArrays(PrimitiveToGL(kind), static_cast<GLint>(startVertex), vertices);
  return DeviceResult::Ok;
}

DeviceResult CGLDevice::DrawPrimitiveUP(PrimitiveKind kind, uint32_t primitiveCount, const void* vertices,
                                        uint32_t stride) {
  if (!m_resources.UserDrawAllowed(kind, vertices, stride)) return DeviceResult::InvalidCall;
  const int32_t count = PrimitiveKind_VertexCount(static_cast<int32_t>(kind), static_cast<int32_t>(primitiveCount));
  if (count <= 0) return DeviceResult::Ok;
  // The vertices are copied before this returns, so the caller may reuse its memory straight away.
  return DrawFromMemory(kind, static_cast<const uint8_t*>(vertices), count, stride);
}

// Points the shader's slots at the vertex data, from the FVF when one is set and otherwise from
// the current declaration. Slots that the layout does not feed are switched off and read the
// constant values given in Start.
void CGLDevice::SetupAttributes(GLuint buffer, uintptr_t base, GLsizei stride) {
  bool used[CGLState::kAttribs] = {};
  const uint32_t fvf = m_resources.FVF();
  if (fvf) {
    // FVF parts are packed in a fixed order, and an absent part takes no room. Position, diffuse
    // and one texture coordinate lie at 0, 12 and 16; adding a normal moves the last two to 24 and
    // 28.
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
      // Drops elements without a slot, and lets the first element win when two claim the same one.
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
          // Not normalised, so a byte of 3 reaches the shader as 3.0 rather than 3/255, as an
          // index needs.
          m_gl.AttribPointer(location, 4, GL_UNSIGNED_BYTE, false, stride, offset, buffer);
          break;
        default:
          // Moves on to the next element without marking the slot, so an unhandled type reads the
          // constant value.
          continue;
      }
      used[location] = true;
    }
  }
  // Switching the rest off matters as much as switching these on: a slot left enabled by an
  // earlier draw would go on reading that draw's buffer.
  for (GLuint i = 0; i < CGLState::kAttribs; ++i) m_gl.EnableAttrib(i, used[i]);
}

namespace {

// A combine stage that multiplies the texture by the diffuse colour (either order).
bool IsTextureTimesDiffuse(uint32_t op, uint32_t arg1, uint32_t arg2) {
  // The inequality works as an exclusive or: exactly one argument has to be the texture, so
  // texture times texture does not qualify.
  return op == DeviceTextureOp::Modulate &&
         ((arg1 == DeviceTextureArg::Texture) != (arg2 == DeviceTextureArg::Texture));
}

}  // namespace

// Picks a shorter program when the draw needs no alpha test, no fog and only the modulate combine,
// and the full one otherwise. Entries 0 to 2 of the stage states describe the colour combine and 3
// to 5 the alpha combine; both must qualify.
GLFixedFragment CGLDevice::FixedFragment() const {
  // An alpha test that passes everything counts as no test.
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

// Brings GL to the state one draw needs: targets, viewport, render states, textures, program with
// uniforms, then attributes. The offset is the byte position of vertex 0 in the buffer. False
// means the targets could not be bound, and the caller must not draw.
bool CGLDevice::PrepareDraw(GLuint buffer, uint32_t offset, uint32_t stride) {
  if (!BindTargets()) return false;
  const DeviceViewport& viewport = m_resources.Viewport();
  // No y flip is applied, because the device's own buffers keep the top row as row 0.
  m_gl.Viewport(viewport.x, viewport.y, viewport.width, viewport.height);
  m_gl.DepthRange(viewport.minZ, viewport.maxZ);
  ApplyRenderStates();
  for (uint32_t stage = 0; stage < DeviceMaxStages; ++stage) {
    const Resources::Texture* const texture = m_resources.FindTexture(m_resources.StageTexture(stage));
    // An empty stage is bound to 0, so a texture from an earlier draw does not linger on the unit.
    m_gl.BindTexture(static_cast<int>(stage), texture ? texture->native : 0);
  }
  // A current script program takes precedence over lighting and the fixed-function choice.
  if (const ScriptProgram* script = CurrentScriptProgram()) {
    UseScriptProgram(*script);
  } else {
    const bool flat = State(DeviceRenderState::ShadeMode) == DeviceShade::Flat;
    // Null when lighting is off or its programs failed to build; the draw then goes on with an
    // unlit program.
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
