/*
 * Sends the device's drawing, upload and state requests to OpenGL and skips state sets that would
 * repeat what the context already holds. A state setter compares its arguments with the shadow
 * fields through Changed, which counts the call as made or saved, then issues the GL call and
 * records the new value. Draws, uploads and uniform sets go straight through and act on whatever
 * is bound, so the matching bind has to come first. Deleting an object also clears its shadowed
 * bindings, because GL may hand the same name out again. Object creation and deletion, shader
 * building and queries leave the counters alone.
 */
#include "host/gpu/gl/GLState.h"

#include <algorithm>
#include <cstring>

// Touches only the settings below and resets nothing else, so it relies on a context still at its
// GL defaults. With unpack alignment 1, rows of an upload follow each other without padding: a row
// of three 3-byte pixels takes 9 bytes, where GL's default alignment of 4 would step 12.
void CGLState::Start() {
  // The shadow starts from the GL defaults; these are the device's fixed choices on top.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The same packing for ReadPixels: rows land in the caller's memory with no padding between
  // them.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Flat shading takes the first vertex's colour, as Direct3D does.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // The viewport and scissor start unknown to the shadow (-1), so their first set always goes out.
}

// ---- Bindings -------------------------------------------------------------------------------
void CGLState::UseProgram(GLuint program) {
  // Changed has to run once per request, since it both decides and counts. The field is written
  // after the GL call, so shadow and context move together.
  if (Changed(program != m_program)) {
    glUseProgram(program);
    m_program = program;
  }
}

void CGLState::BindVertexArray(GLuint vao) {
  if (Changed(vao != m_vao)) {
    glBindVertexArray(vao);
    m_vao = vao;
  }
}

// Buffer uploads and maps act on this binding, and glVertexAttribPointer captures it.
void CGLState::BindArrayBuffer(GLuint buffer) {
  if (Changed(buffer != m_arrayBuffer)) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    m_arrayBuffer = buffer;
  }
}

// Does no range check of its own; BindTexture and BindTextureToEdit check the unit before they
// come here.
void CGLState::ActiveUnit(int unit) {
  if (Changed(unit != m_activeUnit)) {
    glActiveTexture(GL_TEXTURE0 + unit);
    m_activeUnit = unit;
  }
}

void CGLState::BindTexture(int unit, GLuint texture) {
  // An out-of-range unit is dropped before the array is indexed, and neither counter moves.
  if (unit < 0 || unit >= kUnits) return;
  if (Changed(m_textures[unit] != texture)) {
    // glBindTexture works on the active unit, so the unit has to be switched first. Binding a new
    // texture on unit 3 while unit 0 is active makes two calls; repeating it makes none and counts
    // one saved.
    ActiveUnit(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    m_textures[unit] = texture;
  }
}

void CGLState::BindTextureToEdit(int unit, GLuint texture) {
  if (unit < 0 || unit >= kUnits) return;
  BindTexture(unit, texture);
  // BindTexture leaves the active unit alone when the texture is already there. If unit 2 holds
  // texture 5 and unit 0 is active, the bind is saved and this line makes the switch; without it
  // an upload would go to unit 0's texture.
  ActiveUnit(unit);
}

// glBindSampler takes the plain unit number, not GL_TEXTURE0 plus it, and doesn't depend on the
// active unit. Sampler 0 gives the unit back to the texture's own parameters.
void CGLState::BindSampler(int unit, GLuint sampler) {
  if (unit < 0 || unit >= kUnits) return;
  if (Changed(m_samplers[unit] != sampler)) {
    glBindSampler(static_cast<GLuint>(unit), sampler);
    m_samplers[unit] = sampler;
  }
}

// Draw and read framebuffers are bound and shadowed separately. Binding GL_FRAMEBUFFER instead
// would change both in GL and leave one of the two fields stale.
void CGLState::BindDrawFramebuffer(GLuint fbo) {
  if (Changed(fbo != m_drawFbo)) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    m_drawFbo = fbo;
  }
}

void CGLState::BindReadFramebuffer(GLuint fbo) {
  if (Changed(fbo != m_readFbo)) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    m_readFbo = fbo;
  }
}

void CGLState::BindRenderbuffer(GLuint renderbuffer) {
  if (Changed(renderbuffer != m_renderbuffer)) {
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    m_renderbuffer = renderbuffer;
  }
}

// ---- Fixed state ----------------------------------------------------------------------------
namespace {
// Neither counts nor shadows anything, so it belongs inside a setter that has already passed
// Changed.
void Toggle(GLenum cap, bool on) {
  if (on) {
    glEnable(cap);
  } else {
    glDisable(cap);
  }
}
}  // namespace

void CGLState::SetBlend(bool on) {
  if (Changed(on != m_blend)) {
    Toggle(GL_BLEND, on);
    m_blend = on;
  }
}

// One pair of factors serves both colour and alpha. A change to either factor sends both, as GL
// takes them in one call.
void CGLState::BlendFunc(GLenum source, GLenum destination) {
  if (Changed(source != m_blendSource || destination != m_blendDestination)) {
    glBlendFunc(source, destination);
    m_blendSource = source;
    m_blendDestination = destination;
  }
}

void CGLState::BlendColor(float r, float g, float b, float a) {
  // Gathering the components in an array lets one comparison cover the four of them, so a change
  // in one is enough to send the call.
  const std::array<float, 4> value{r, g, b, a};
  if (Changed(value != m_blendColor)) {
    glBlendColor(r, g, b, a);
    m_blendColor = value;
  }
}

void CGLState::SetDepthTest(bool on) {
  if (Changed(on != m_depthTest)) {
    Toggle(GL_DEPTH_TEST, on);
    m_depthTest = on;
  }
}

void CGLState::DepthFunc(GLenum func) {
  if (Changed(func != m_depthFunc)) {
    glDepthFunc(func);
    m_depthFunc = func;
  }
}

// Also governs clears: with the mask off, Clear leaves the depth buffer as it was.
void CGLState::DepthMask(bool on) {
  if (Changed(on != m_depthMask)) {
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    m_depthMask = on;
  }
}

void CGLState::ColorMask(bool r, bool g, bool b, bool a) {
  const std::array<bool, 4> value{r, g, b, a};
  if (Changed(value != m_colorMask)) {
    glColorMask(r, g, b, a);
    m_colorMask = value;
  }
}

void CGLState::SetCullFace(bool on) {
  if (Changed(on != m_cullFace)) {
    Toggle(GL_CULL_FACE, on);
    m_cullFace = on;
  }
}

void CGLState::FrontFace(GLenum mode) {
  if (Changed(mode != m_frontFace)) {
    glFrontFace(mode);
    m_frontFace = mode;
  }
}

void CGLState::PolygonMode(GLenum mode) {
  if (Changed(mode != m_polygonMode)) {
    // The core profile accepts no other face argument here, so one shadowed mode is enough.
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    m_polygonMode = mode;
  }
}

void CGLState::SetStencilTest(bool on) {
  if (Changed(on != m_stencilTest)) {
    Toggle(GL_STENCIL_TEST, on);
    m_stencilTest = on;
  }
}

// Sets front and back faces alike. The mask here is applied to both the reference and the stored
// value in the comparison; the bits that may be written are StencilMask's.
void CGLState::StencilFunc(GLenum func, GLint ref, GLuint mask) {
  if (Changed(func != m_stencilFunc || ref != m_stencilRef || mask != m_stencilValueMask)) {
    glStencilFunc(func, ref, mask);
    m_stencilFunc = func;
    m_stencilRef = ref;
    m_stencilValueMask = mask;
  }
}

void CGLState::StencilOp(GLenum fail, GLenum zfail, GLenum pass) {
  const std::array<GLenum, 3> value{fail, zfail, pass};
  if (Changed(value != m_stencilOp)) {
    glStencilOp(fail, zfail, pass);
    m_stencilOp = value;
  }
}

void CGLState::StencilMask(GLuint mask) {
  if (Changed(mask != m_stencilWriteMask)) {
    glStencilMask(mask);
    m_stencilWriteMask = mask;
  }
}

void CGLState::SetScissorTest(bool on) {
  if (Changed(on != m_scissorTest)) {
    Toggle(GL_SCISSOR_TEST, on);
    m_scissorTest = on;
  }
}

// GL allows no negative width or height, so the shadow's starting -1 values can't equal a valid
// rectangle.
void CGLState::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  const std::array<GLint, 4> value{x, y, width, height};
  if (Changed(value != m_scissor)) {
    glScissor(x, y, width, height);
    m_scissor = value;
  }
}

void CGLState::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  const std::array<GLint, 4> value{x, y, width, height};
  if (Changed(value != m_viewport)) {
    glViewport(x, y, width, height);
    m_viewport = value;
  }
}

// The shadow starts at GL's default of 0 to 1, so asking for exactly that first is counted as
// saved.
void CGLState::DepthRange(double nearZ, double farZ) {
  const std::array<double, 2> value{nearZ, farZ};
  if (Changed(value != m_depthRange)) {
    glDepthRange(nearZ, farZ);
    m_depthRange = value;
  }
}

void CGLState::ClearColor(float r, float g, float b, float a) {
  const std::array<float, 4> value{r, g, b, a};
  if (Changed(value != m_clearColor)) {
    glClearColor(r, g, b, a);
    m_clearColor = value;
  }
}

void CGLState::ClearDepth(double depth) {
  if (Changed(depth != m_clearDepth)) {
    glClearDepth(depth);
    m_clearDepth = depth;
  }
}

void CGLState::ClearStencil(GLint stencil) {
  if (Changed(stencil != m_clearStencil)) {
    glClearStencil(stencil);
    m_clearStencil = stencil;
  }
}

// Stays in force for later uploads, so it has to go back to 0 (rows as wide as the upload) after
// use. With 256 and 4-byte pixels, a 64-pixel-wide upload reads 256 bytes per row and steps 1024
// to reach the next.
void CGLState::UnpackRowLength(GLint pixels) {
  if (Changed(pixels != m_unpackRowLength)) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pixels);
    m_unpackRowLength = pixels;
  }
}

// ---- Vertex attributes ----------------------------------------------------------------------
void CGLState::EnableAttrib(GLuint index, bool on) {
  // The index is unsigned, so this one test covers the whole invalid range.
  if (index >= kAttribs) return;
  Attrib& a = m_attribs[index];
  if (Changed(on != a.enabled)) {
    if (on) {
      glEnableVertexAttribArray(index);
    } else {
      glDisableVertexAttribArray(index);
    }
    a.enabled = on;
  }
}

void CGLState::AttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride, uintptr_t offset,
                             GLuint buffer) {
  if (index >= kAttribs) return;
  Attrib& a = m_attribs[index];
  if (Changed(a.size != size || a.type != type || a.normalized != normalized || a.stride != stride ||
              a.offset != offset || a.buffer != buffer)) {
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at that moment, so the
    // bind must come first. When nothing differs this is skipped too, so a caller can't count on
    // the buffer being bound afterwards.
    BindArrayBuffer(buffer);
    // With a buffer bound, GL reads the pointer argument as a byte offset into it, hence the cast.
    // Normalized integers are scaled to the unit range, so an unsigned byte of 255 reaches the
    // shader as 1.0.
    glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(offset));
    a.size = size;
    a.type = type;
    a.normalized = normalized;
    a.stride = stride;
    a.offset = offset;
    a.buffer = buffer;
  }
}

void CGLState::AttribConstant(GLuint index, float x, float y, float z, float w) {
  if (index >= kAttribs) return;
  Attrib& a = m_attribs[index];
  const std::array<float, 4> value{x, y, z, w};
  if (Changed(value != a.constant)) {
    glVertexAttrib4f(index, x, y, z, w);
    a.constant = value;
  }
}

// ---- Objects --------------------------------------------------------------------------------
GLuint CGLState::CreateBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return id;
}

void CGLState::DeleteBuffer(GLuint buffer) {
  if (!buffer) return;
  glDeleteBuffers(1, &buffer);
  // GL unbinds a deleted buffer and may reuse its name. If the shadow kept the old name, binding a
  // new buffer with that name would be wrongly skipped.
  if (m_arrayBuffer == buffer) m_arrayBuffer = 0;
  // A deleted buffer stays attached to attributes of the bound vertex array; forgetting the
  // shadow's record makes the next pointer set go out.
  for (Attrib& a : m_attribs) {
    // The all-ones value rather than 0, because 0 could match a later request that names no
    // buffer.
    if (a.buffer == buffer) a.buffer = ~0u;
  }
}

GLuint CGLState::CreateTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return id;
}

void CGLState::DeleteTexture(GLuint texture) {
  if (!texture) return;
  glDeleteTextures(1, &texture);
  // One texture may sit on several units, and GL unbinds it from each of them, so the whole array
  // is searched.
  for (GLuint& bound : m_textures) {
    if (bound == texture) bound = 0;
  }
}

GLuint CGLState::CreateSampler() {
  GLuint id = 0;
  glGenSamplers(1, &id);
  return id;
}

void CGLState::DeleteSampler(GLuint sampler) {
  if (!sampler) return;
  glDeleteSamplers(1, &sampler);
  for (GLuint& bound : m_samplers) {
    if (bound == sampler) bound = 0;
  }
}

void CGLState::SamplerParameter(GLuint sampler, GLenum name, GLint value) {
  ++m_callsMade;
  glSamplerParameteri(sampler, name, value);
}

GLuint CGLState::CreateFramebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  return id;
}

void CGLState::DeleteFramebuffer(GLuint fbo) {
  if (!fbo) return;
  glDeleteFramebuffers(1, &fbo);
  // The same framebuffer can be bound for both drawing and reading, so the two fields are tested
  // independently.
  if (m_drawFbo == fbo) m_drawFbo = 0;
  if (m_readFbo == fbo) m_readFbo = 0;
}

GLuint CGLState::CreateRenderbuffer() {
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  return id;
}

void CGLState::DeleteRenderbuffer(GLuint renderbuffer) {
  if (!renderbuffer) return;
  glDeleteRenderbuffers(1, &renderbuffer);
  if (m_renderbuffer == renderbuffer) m_renderbuffer = 0;
}

GLuint CGLState::CreateVertexArray() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return id;
}

void CGLState::DeleteVertexArray(GLuint vao) {
  if (!vao) return;
  glDeleteVertexArrays(1, &vao);
  if (m_vao == vao) m_vao = 0;
}

// ---- Pass-through ---------------------------------------------------------------------------
void CGLState::BufferData(GLsizeiptr bytes, const void* data, GLenum usage) {
  // Replaces the whole storage of the bound array buffer; null data allocates it with undefined
  // contents.
  ++m_callsMade;
  glBufferData(GL_ARRAY_BUFFER, bytes, data, usage);
}

// Returns null when GL can't map the range. The pointer is good until UnmapBuffer, which needs the
// same buffer bound again.
void* CGLState::MapBufferRange(GLintptr offset, GLsizeiptr bytes, GLbitfield access) {
  ++m_callsMade;
  return glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
}

bool CGLState::UnmapBuffer() {
  ++m_callsMade;
  // False means the contents were lost while mapped, and the buffer has to be filled again.
  return glUnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE;
}

// Sent out on each call because the element binding is stored in the vertex array and changes
// along with it. Bind the vertex array first, or the buffer is attached to the previous one.
void CGLState::BindElementBuffer(GLuint buffer) {
  ++m_callsMade;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void CGLState::ElementBufferData(GLsizeiptr bytes, const void* data, GLenum usage) {
  ++m_callsMade;
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, data, usage);
}

void CGLState::BufferSubData(GLintptr offset, GLsizeiptr bytes, const void* data) {
  ++m_callsMade;
  glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
}

void CGLState::TexImage2D(GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                          const void* data) {
  ++m_callsMade;
  glTexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, format, type, data);
}

void CGLState::TexSubImage2D(GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                             const void* data) {
  ++m_callsMade;
  glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, type, data);
}

// The byte count must be exactly what the format gives for the size. A format with 8 bytes per 4x4
// block needs 16 blocks, so 128 bytes, for a 16x16 level.
void CGLState::CompressedTexImage2D(GLint level, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei bytes,
                                    const void* data) {
  ++m_callsMade;
  glCompressedTexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, bytes, data);
}

void CGLState::CompressedTexSubImage2D(GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                                       GLsizei bytes, const void* data) {
  ++m_callsMade;
  glCompressedTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format, bytes, data);
}

// Acts on the active unit's texture, so BindTextureToEdit should come before it.
void CGLState::TexParameter(GLenum name, GLint value) {
  ++m_callsMade;
  glTexParameteri(GL_TEXTURE_2D, name, value);
}

// A sample count of 0 gives ordinary single-sampled storage, so one entry point serves both kinds.
void CGLState::RenderbufferStorage(GLsizei samples, GLenum internalFormat, GLsizei width, GLsizei height) {
  ++m_callsMade;
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
}

// Attaches to the framebuffer bound at the target; the texture itself needn't be bound. Texture 0
// detaches what was there.
void CGLState::FramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level) {
  ++m_callsMade;
  glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture, level);
}

void CGLState::FramebufferRenderbuffer(GLenum target, GLenum attachment, GLuint renderbuffer) {
  ++m_callsMade;
  glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, renderbuffer);
}

void CGLState::DrawBuffers(GLsizei count, const GLenum* buffers) {
  ++m_callsMade;
  glDrawBuffers(count, buffers);
}

void CGLState::ReadBuffer(GLenum buffer) {
  ++m_callsMade;
  glReadBuffer(buffer);
}

GLenum CGLState::CheckFramebuffer(GLenum target) {
  ++m_callsMade;
  return glCheckFramebufferStatus(target);
}

// Obeys the scissor test and the colour, depth and stencil write masks, so these have to be set
// for the clear as well as for draws.
void CGLState::Clear(GLbitfield mask) {
  ++m_callsMade;
  glClear(mask);
}

void CGLState::DrawArrays(GLenum mode, GLint first, GLsizei count) {
  ++m_callsMade;
  glDrawArrays(mode, first, count);
}

void CGLState::DrawElements(GLenum mode, GLsizei count) {
  ++m_callsMade;
  // With an element buffer bound, the null pointer means byte offset 0 into it.
  glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
}

// Copies from the read framebuffer to the draw framebuffer, so both binds matter. Swapping two
// corners on one axis mirrors the image, and a mask with depth or stencil requires GL_NEAREST.
void CGLState::BlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                               GLbitfield mask, GLenum filter) {
  ++m_callsMade;
  glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}

// The caller's memory must hold the whole rectangle in the given format and type. Pixels come from
// the bound read framebuffer.
void CGLState::ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* out) {
  ++m_callsMade;
  glReadPixels(x, y, width, height, format, type, out);
}

GLuint CGLState::CompileShader(GLenum kind, const char* source, char* log, int logSize) {
  const GLuint shader = glCreateShader(kind);
  // No length is passed, so the source must end in a null character.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log has to be read before the shader is deleted. On success the caller's buffer isn't
    // written at all.
    glGetShaderInfoLog(shader, logSize, nullptr, log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The shaders stay attached and still belong to the caller, on failure too. Returns 0 with the log
// filled when the link fails.
GLuint CGLState::LinkProgram(GLuint vertex, GLuint fragment, char* log, int logSize) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    glGetProgramInfoLog(program, logSize, nullptr, log);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void CGLState::DeleteShader(GLuint shader) {
  // GL keeps a shader that is still attached until its program lets go of it, so this may be
  // called right after a link.
  if (shader) glDeleteShader(shader);
}

void CGLState::DeleteProgram(GLuint program) {
  if (!program) return;
  glDeleteProgram(program);
  if (m_program == program) m_program = 0;
}

// Gives -1 for a name the linked program doesn't use; GL quietly ignores a uniform set at -1.
GLint CGLState::UniformLocation(GLuint program, const char* name) { return glGetUniformLocation(program, name); }

// Like the other uniform setters, it writes to the program in use, so UseProgram comes first. For
// a sampler uniform the value is the texture unit number, not the texture name.
void CGLState::Uniform1i(GLint location, GLint value) {
  ++m_callsMade;
  glUniform1i(location, value);
}

void CGLState::Uniform1f(GLint location, float value) {
  ++m_callsMade;
  glUniform1f(location, value);
}

void CGLState::Uniform2f(GLint location, float x, float y) {
  ++m_callsMade;
  glUniform2f(location, x, y);
}

void CGLState::Uniform3i(GLint location, GLint x, GLint y, GLint z) {
  ++m_callsMade;
  glUniform3i(location, x, y, z);
}

void CGLState::Uniform4f(GLint location, float x, float y, float z, float w) {
  ++m_callsMade;
  glUniform4f(location, x, y, z, w);
}

void CGLState::UniformMatrix4(GLint location, const float* matrix) {
  ++m_callsMade;
  // GL_FALSE means no transpose: the 16 floats are read column by column.
  glUniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

namespace {

// The info log, "" when there is none (drivers give a length of 0 or 1 for none).
template <void (*GetIv)(GLuint, GLenum, GLint*), void (*GetLog)(GLuint, GLsizei, GLsizei*, GLchar*)>
std::string InfoLog(GLuint object) {
  GLint length = 0;
  GetIv(object, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return {};
  // GL's length includes the terminating null. An 11-character message reports 12, gets a 12-byte
  // buffer and is cut back to 11 below.
  std::string log(static_cast<size_t>(length), '\0');
  GetLog(object, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

// These plain functions have the exact signatures InfoLog takes as template arguments, so one body
// serves both shaders and programs.
void GetShaderIv(GLuint o, GLenum n, GLint* v) { glGetShaderiv(o, n, v); }
void GetShaderLog(GLuint o, GLsizei n, GLsizei* l, GLchar* t) { glGetShaderInfoLog(o, n, l, t); }
void GetProgramIv(GLuint o, GLenum n, GLint* v) { glGetProgramiv(o, n, v); }
void GetProgramLog(GLuint o, GLsizei n, GLsizei* l, GLchar* t) { glGetProgramInfoLog(o, n, l, t); }

}  // namespace

GLuint CGLState::CompileShaderStrict(GLenum kind, const char* source, std::string& log) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // Read whatever the status, since a warning from a successful compile counts as failure here.
  log = InfoLog<GetShaderIv, GetShaderLog>(shader);
  // Makes sure a failure has some text, so the caller gets either a shader with an empty log or 0
  // with a message.
  if (ok != GL_TRUE && log.empty()) log = "compile failed";
  if (ok == GL_TRUE && log.empty()) return shader;
  glDeleteShader(shader);
  return 0;
}

GLuint CGLState::LinkProgramBound(GLuint vertex, GLuint fragment,
                                  const std::vector<std::pair<const char*, GLuint>>& attributes, std::string& log) {
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Attribute locations take effect only at link time; binding them after glLinkProgram would
  // change nothing until another link.
  for (const auto& [name, location] : attributes) glBindAttribLocation(program, location, name);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  log = InfoLog<GetProgramIv, GetProgramLog>(program);
  if (ok != GL_TRUE && log.empty()) log = "link failed";
  // Same rule as CompileShaderStrict: a program that linked but left a message is deleted and 0 is
  // returned.
  if (ok == GL_TRUE && log.empty()) return program;
  glDeleteProgram(program);
  return 0;
}

std::vector<CGLState::ActiveUniform> CGLState::ActiveUniforms(GLuint program) {
  GLint count = 0, longest = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  std::vector<ActiveUniform> out;
  // The longest length includes the terminator. At least one byte is kept even when the program
  // reports 0.
  std::string name(static_cast<size_t>(std::max(longest, 1)), '\0');
  for (GLint i = 0; i < count; ++i) {
    ActiveUniform u;
    GLsizei length = 0;
    glGetActiveUniform(program, static_cast<GLuint>(i), longest, &length, &u.size, &u.type, name.data());
    u.name.assign(name.data(), static_cast<size_t>(length));
    // Looked up with the name as GL gave it, before the suffix is cut. Uniforms inside a uniform
    // block have no location and give -1.
    u.location = glGetUniformLocation(program, u.name.c_str());
    // GL reports an array by its first element, so "lights[0]" becomes "lights" while size keeps
    // the element count. Only a trailing "[0]" goes; "lights[0].pos" stays whole.
    if (u.name.size() > 3 && u.name.compare(u.name.size() - 3, 3, "[0]") == 0) u.name.resize(u.name.size() - 3);
    out.push_back(std::move(u));
  }
  return out;
}

void CGLState::UniformValues(GLint location, GLenum type, GLsizei count, const void* values) {
  ++m_callsMade;
  // Two views of the same memory; the type decides which one is read, so the caller must have
  // packed floats or ints to match.
  const auto* f = static_cast<const GLfloat*>(values);
  const auto* i = static_cast<const GLint*>(values);
  switch (type) {
    case GL_FLOAT:
      glUniform1fv(location, count, f);
      break;
    case GL_FLOAT_VEC2:
      glUniform2fv(location, count, f);
      break;
    case GL_FLOAT_VEC3:
      glUniform3fv(location, count, f);
      break;
    case GL_FLOAT_VEC4:
      glUniform4fv(location, count, f);
      break;
    case GL_FLOAT_MAT2:
      glUniformMatrix2fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT3:
      glUniformMatrix3fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT4:
      glUniformMatrix4fv(location, count, GL_FALSE, f);
      break;
    // In the non-square names the columns come first: 2x3 is two columns of three rows, so 6
    // floats per element.
    case GL_FLOAT_MAT2x3:
      glUniformMatrix2x3fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT2x4:
      glUniformMatrix2x4fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT3x2:
      glUniformMatrix3x2fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT3x4:
      glUniformMatrix3x4fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT4x2:
      glUniformMatrix4x2fv(location, count, GL_FALSE, f);
      break;
    case GL_FLOAT_MAT4x3:
      glUniformMatrix4x3fv(location, count, GL_FALSE, f);
      break;
    case GL_INT:
    // Booleans are set through the integer calls; any nonzero value becomes true.
    case GL_BOOL:
      glUniform1iv(location, count, i);
      break;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
      glUniform2iv(location, count, i);
      break;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
      glUniform3iv(location, count, i);
      break;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
      glUniform4iv(location, count, i);
      break;
    default:
      // Nothing was sent for a type not listed above, samplers and unsigned integers among them,
      // so the count added at the top is taken back.
      --m_callsMade;
      break;
  }
}

// Only for names that yield a single value, as there is room for one. An unknown name leaves the 0
// in place.
GLint CGLState::GetInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

const char* CGLState::GetString(GLenum name) {
  const GLubyte* text = glGetString(name);
  // A failed query gives an empty string, so callers needn't test for null.
  return text ? reinterpret_cast<const char*>(text) : "";
}

bool CGLState::HasExtension(const char* name) {
  const GLint count = GetInteger(GL_NUM_EXTENSIONS);
  for (GLint i = 0; i < count; ++i) {
    // The core profile has no single extension string, so names are fetched by index and compared
    // whole; a name that is only a prefix of another doesn't match.
    const GLubyte* text = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
    if (text && strcmp(reinterpret_cast<const char*>(text), name) == 0) return true;
  }
  return false;
}

// Reading an error also clears it, so a second call doesn't report the same one again.
GLenum CGLState::GetError() { return glGetError(); }
