#pragma once
// The one door to OpenGL: every GL call of the device goes through this wrapper. It shadows
// the bindings, enables and fixed state it sets, so a call that would change nothing is not
// made, and it never asks the driver for state during a frame (the shadow is the truth; the
// wrapper's own calls are the only ones that change it). Objects deleted through it are
// dropped from the shadowed bindings, as GL itself drops them.
//
// One wrapper per context; main thread only; the context must be current.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CGLState {
 public:
  static constexpr int kUnits = 16;    // texture units tracked (the device uses 0..8)
  static constexpr int kAttribs = 16;  // vertex attributes tracked

  // Puts the context in the state the shadow starts from (the GL defaults plus the device's
  // fixed choices: unpack alignment 1, first-vertex provoking convention).
  void Start();

  // ---- Bindings ---------------------------------------------------------------------------
  void UseProgram(GLuint program);
  void BindVertexArray(GLuint vao);
  void BindArrayBuffer(GLuint buffer);
  void BindTexture(int unit, GLuint texture);  // GL_TEXTURE_2D
  // Binds and makes the unit active even when the texture was bound there already: texture
  // uploads and parameters act on the active unit's texture, which a draw may have moved.
  void BindTextureToEdit(int unit, GLuint texture);
  void BindSampler(int unit, GLuint sampler);
  void BindDrawFramebuffer(GLuint fbo);
  void BindReadFramebuffer(GLuint fbo);
  void BindRenderbuffer(GLuint renderbuffer);

  // ---- Fixed state ------------------------------------------------------------------------
  void SetBlend(bool on);
  void BlendFunc(GLenum source, GLenum destination);
  void BlendColor(float r, float g, float b, float a);
  void SetDepthTest(bool on);
  void DepthFunc(GLenum func);
  void DepthMask(bool on);
  void ColorMask(bool r, bool g, bool b, bool a);
  void SetCullFace(bool on);
  void FrontFace(GLenum mode);
  void PolygonMode(GLenum mode);
  void SetStencilTest(bool on);
  void StencilFunc(GLenum func, GLint ref, GLuint mask);
  void StencilOp(GLenum fail, GLenum zfail, GLenum pass);
  void StencilMask(GLuint mask);
  void SetScissorTest(bool on);
  void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
  void DepthRange(double nearZ, double farZ);
  void ClearColor(float r, float g, float b, float a);
  void ClearDepth(double depth);
  void ClearStencil(GLint stencil);
  void UnpackRowLength(GLint pixels);

  // ---- Vertex attributes (of the bound vertex array) -----------------------------------------
  void EnableAttrib(GLuint index, bool on);
  // Points attribute `index` at `buffer` (bound to GL_ARRAY_BUFFER on the way).
  void AttribPointer(GLuint index, GLint size, GLenum type, bool normalized, GLsizei stride, uintptr_t offset,
                     GLuint buffer);
  // The constant value of a disabled attribute.
  void AttribConstant(GLuint index, float x, float y, float z, float w);

  // ---- Objects -----------------------------------------------------------------------------
  GLuint CreateBuffer();
  void DeleteBuffer(GLuint buffer);
  GLuint CreateTexture();
  void DeleteTexture(GLuint texture);
  GLuint CreateSampler();
  void DeleteSampler(GLuint sampler);
  void SamplerParameter(GLuint sampler, GLenum name, GLint value);
  GLuint CreateFramebuffer();
  void DeleteFramebuffer(GLuint fbo);
  GLuint CreateRenderbuffer();
  void DeleteRenderbuffer(GLuint renderbuffer);
  GLuint CreateVertexArray();
  void DeleteVertexArray(GLuint vao);

  // ---- Pass-through calls (no state of their own worth shadowing) --------------------------
  void BufferData(GLsizeiptr bytes, const void* data, GLenum usage);  // the bound array buffer
  void* MapBufferRange(GLintptr offset, GLsizeiptr bytes, GLbitfield access);
  bool UnmapBuffer();
  void BufferSubData(GLintptr offset, GLsizeiptr bytes, const void* data);
  // The element (index) buffer of the bound vertex array, and its storage.
  void BindElementBuffer(GLuint buffer);
  void ElementBufferData(GLsizeiptr bytes, const void* data, GLenum usage);
  void TexImage2D(GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  const void* data);
  void TexSubImage2D(GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     const void* data);
  void CompressedTexImage2D(GLint level, GLenum internalFormat, GLsizei width, GLsizei height, GLsizei bytes,
                            const void* data);
  void CompressedTexSubImage2D(GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                               GLsizei bytes, const void* data);
  void TexParameter(GLenum name, GLint value);  // the texture bound to the current unit
  void RenderbufferStorage(GLsizei samples, GLenum internalFormat, GLsizei width, GLsizei height);
  void FramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level);
  void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLuint renderbuffer);
  void DrawBuffers(GLsizei count, const GLenum* buffers);  // the bound draw framebuffer
  void ReadBuffer(GLenum buffer);                          // the bound read framebuffer
  GLenum CheckFramebuffer(GLenum target);
  void Clear(GLbitfield mask);
  void DrawArrays(GLenum mode, GLint first, GLsizei count);
  // 32-bit indices from the bound element buffer, from its start.
  void DrawElements(GLenum mode, GLsizei count);
  void BlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1,
                       GLbitfield mask, GLenum filter);
  void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* out);

  // Shaders and uniforms (uniform values are shadowed by the program set).
  GLuint CompileShader(GLenum kind, const char* source, char* log, int logSize);
  GLuint LinkProgram(GLuint vertex, GLuint fragment, char* log, int logSize);
  void DeleteShader(GLuint shader);
  void DeleteProgram(GLuint program);
  GLint UniformLocation(GLuint program, const char* name);
  void Uniform1i(GLint location, GLint value);
  void Uniform1f(GLint location, float value);
  void Uniform2f(GLint location, float x, float y);
  void Uniform3i(GLint location, GLint x, GLint y, GLint z);
  void Uniform4f(GLint location, float x, float y, float z, float w);
  void UniformMatrix4(GLint location, const float* matrix);

  // Script programs. A compile or link whose log is not empty (a warning too) fails: the log
  // comes back in `log`. Attribute names are bound to their locations before the link.
  GLuint CompileShaderStrict(GLenum kind, const char* source, std::string& log);
  GLuint LinkProgramBound(GLuint vertex, GLuint fragment, const std::vector<std::pair<const char*, GLuint>>& attributes,
                          std::string& log);
  struct ActiveUniform {
    std::string name;
    GLenum type = 0;
    GLint size = 1;
    GLint location = -1;
  };
  // The program's active uniforms in GL's order (made outside the frame).
  std::vector<ActiveUniform> ActiveUniforms(GLuint program);
  // count array elements of a uniform of `type` from packed values (floats or ints as the
  // type's base wants; matrices column by column).
  void UniformValues(GLint location, GLenum type, GLsizei count, const void* values);

  // Queries made outside the frame (creation, capabilities, tests).
  GLint GetInteger(GLenum name);
  const char* GetString(GLenum name);
  bool HasExtension(const char* name);
  GLenum GetError();

  // Calls made through the wrapper that reached GL, and those it saved (tests, benchmarks).
  uint64_t CallsMade() const { return m_callsMade; }
  uint64_t CallsSaved() const { return m_callsSaved; }

 private:
  bool Changed(bool differs) {
    if (differs) {
      ++m_callsMade;
    } else {
      ++m_callsSaved;
    }
    return differs;
  }
  void ActiveUnit(int unit);

  struct Attrib {
    bool enabled = false;
    GLint size = 4;
    GLenum type = GL_FLOAT;
    bool normalized = false;
    GLsizei stride = 0;
    uintptr_t offset = 0;
    GLuint buffer = 0;
    std::array<float, 4> constant{0.0f, 0.0f, 0.0f, 1.0f};
  };

  GLuint m_program = 0;
  GLuint m_vao = 0;
  GLuint m_arrayBuffer = 0;
  int m_activeUnit = 0;
  std::array<GLuint, kUnits> m_textures{};
  std::array<GLuint, kUnits> m_samplers{};
  GLuint m_drawFbo = 0;
  GLuint m_readFbo = 0;
  GLuint m_renderbuffer = 0;

  bool m_blend = false;
  GLenum m_blendSource = GL_ONE, m_blendDestination = GL_ZERO;
  std::array<float, 4> m_blendColor{0.0f, 0.0f, 0.0f, 0.0f};
  bool m_depthTest = false;
  GLenum m_depthFunc = GL_LESS;
  bool m_depthMask = true;
  std::array<bool, 4> m_colorMask{true, true, true, true};
  bool m_cullFace = false;
  GLenum m_frontFace = GL_CCW;
  GLenum m_polygonMode = GL_FILL;
  bool m_stencilTest = false;
  GLenum m_stencilFunc = GL_ALWAYS;
  GLint m_stencilRef = 0;
  GLuint m_stencilValueMask = ~0u;
  std::array<GLenum, 3> m_stencilOp{GL_KEEP, GL_KEEP, GL_KEEP};
  GLuint m_stencilWriteMask = ~0u;
  bool m_scissorTest = false;
  std::array<GLint, 4> m_scissor{-1, -1, -1, -1};
  std::array<GLint, 4> m_viewport{-1, -1, -1, -1};
  std::array<double, 2> m_depthRange{0.0, 1.0};
  std::array<float, 4> m_clearColor{0.0f, 0.0f, 0.0f, 0.0f};
  double m_clearDepth = 1.0;
  GLint m_clearStencil = 0;
  GLint m_unpackRowLength = 0;
  std::array<Attrib, kAttribs> m_attribs{};

  uint64_t m_callsMade = 0;
  uint64_t m_callsSaved = 0;
};
