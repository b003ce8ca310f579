/*
 * Fills the GLFuncs table for one context: entry points first, then version and extension flags,
 * then numeric limits, and last a verdict on whether the required set is there. The order matters,
 * because some limit queries are guarded by pointers and flags set earlier. The glGet calls act on
 * the current context rather than on ctx, so ctx must be current when load runs.
 */
#include "platform/gfx/glfuncs.h"

#include <QOpenGLContext>

#include <cstring>

namespace gfx {

namespace {

// F is deduced from the field, so the cast yields that field's own pointer type. The alternative
// name, an extension spelling, is tried only when the first lookup gives null; if both fail, the
// field stays null.
template <typename F>
void fetch(QOpenGLContext* ctx, F& f, const char* name, const char* alt = nullptr) {
  f = reinterpret_cast<F>(ctx->getProcAddress(name));
  if (!f && alt) f = reinterpret_cast<F>(ctx->getProcAddress(alt));
}

}  // namespace

bool GLFuncs::load(QOpenGLContext* ctx) {
  *this = GLFuncs{};
  // The reset above drops pointers from an earlier context, so a null ctx leaves the table at its
  // defaults.
  if (!ctx) return false;
  fetch(ctx, ActiveTexture, "glActiveTexture", "glActiveTextureARB");
  fetch(ctx, ClientActiveTexture, "glClientActiveTexture", "glClientActiveTextureARB");
  fetch(ctx, MultiTexCoord4f, "glMultiTexCoord4f", "glMultiTexCoord4fARB");
  fetch(ctx, BlendEquation, "glBlendEquation", "glBlendEquationEXT");
  fetch(ctx, PointParameterf, "glPointParameterf", "glPointParameterfARB");
  fetch(ctx, PointParameterfv, "glPointParameterfv", "glPointParameterfvARB");
  fetch(ctx, SecondaryColorPointer, "glSecondaryColorPointer", "glSecondaryColorPointerEXT");
  fetch(ctx, FogCoordPointer, "glFogCoordPointer", "glFogCoordPointerEXT");
  fetch(ctx, CompressedTexImage2D, "glCompressedTexImage2D", "glCompressedTexImage2DARB");
  fetch(ctx, GenFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT");
  fetch(ctx, DeleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT");
  fetch(ctx, BindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT");
  fetch(ctx, CheckFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
  fetch(ctx, FramebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
  fetch(ctx, FramebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT");
  fetch(ctx, GenRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT");
  fetch(ctx, DeleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
  fetch(ctx, BindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT");
  fetch(ctx, RenderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT");
  fetch(ctx, RenderbufferStorageMultisample, "glRenderbufferStorageMultisample",
        "glRenderbufferStorageMultisampleEXT");
  fetch(ctx, BlitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
  fetch(ctx, GenerateMipmap, "glGenerateMipmap", "glGenerateMipmapEXT");
  fetch(ctx, ProvokingVertex, "glProvokingVertex", "glProvokingVertexEXT");
  fetch(ctx, GenBuffers, "glGenBuffers", "glGenBuffersARB");
  fetch(ctx, DeleteBuffers, "glDeleteBuffers", "glDeleteBuffersARB");
  fetch(ctx, BindBuffer, "glBindBuffer", "glBindBufferARB");
  fetch(ctx, BufferData, "glBufferData", "glBufferDataARB");
  fetch(ctx, BufferSubData, "glBufferSubData", "glBufferSubDataARB");
  // GenBuffers doubles as the test for buffer object support: GlMirror::prepare checks it alone
  // before using BindBuffer, BufferData and BufferSubData.
  if (!(GenBuffers && DeleteBuffers && BindBuffer && BufferData && BufferSubData))
    GenBuffers = nullptr;  // all of them or none

  const QSurfaceFormat fmt = ctx->format();
  // Version 3.2 becomes 32 and 1.4 becomes 14, the values compared below.
  version = fmt.majorVersion() * 10 + fmt.minorVersion();
  combine3 = ctx->hasExtension("GL_ATI_texture_env_combine3");
  anisotropic = ctx->hasExtension("GL_EXT_texture_filter_anisotropic") ||
                ctx->hasExtension("GL_ARB_texture_filter_anisotropic");
  mirror_clamp = ctx->hasExtension("GL_ARB_texture_mirror_clamp_to_edge") ||
                 ctx->hasExtension("GL_ATI_texture_mirror_once") ||
                 ctx->hasExtension("GL_EXT_texture_mirror_clamp");
  bgra_arrays = version >= 32 || ctx->hasExtension("GL_ARB_vertex_array_bgra") ||
                ctx->hasExtension("GL_EXT_vertex_array_bgra");
  s3tc = ctx->hasExtension("GL_EXT_texture_compression_s3tc");

  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
  glGetIntegerv(GL_MAX_TEXTURE_UNITS, &max_texture_units);
  glGetIntegerv(GL_MAX_LIGHTS, &max_lights);
  glGetIntegerv(GL_MAX_CLIP_PLANES, &max_clip_planes);
  // The query writes minimum and maximum; starting from 1 keeps a usable limit if it fails.
  GLfloat range[2] = {1, 1};
  glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
  max_point_size = range[1];
  if (RenderbufferStorageMultisample) glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  if (GenRenderbuffers) glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer_size);
  if (anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max_anisotropy);
  // glGetError hands out one flag per call, so looping drains whatever the queries raised and
  // later checks do not see it.
  while (glGetError() != GL_NO_ERROR) {
  }

  // Left out, and so possibly null after a true result: FogCoordPointer, CompressedTexImage2D,
  // RenderbufferStorageMultisample, GenerateMipmap, ProvokingVertex and the buffer functions.
  // Callers must test those before use.
  return ActiveTexture && ClientActiveTexture && MultiTexCoord4f && BlendEquation && PointParameterf &&
         PointParameterfv && SecondaryColorPointer && GenFramebuffers && DeleteFramebuffers &&
         BindFramebuffer && CheckFramebufferStatus && FramebufferRenderbuffer && FramebufferTexture2D &&
         GenRenderbuffers && DeleteRenderbuffers && BindRenderbuffer && RenderbufferStorage &&
         BlitFramebuffer && bgra_arrays && version >= 14;
}

}  // namespace gfx
