// The OpenGL entry points beyond the 1.1 core that the graphics layer calls,
// fetched from the device's context, and the facts about the implementation
// that decide caps and translation choices.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

class QOpenGLContext;

namespace gfx {

struct GLFuncs {
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC ClientActiveTexture = nullptr;
  PFNGLMULTITEXCOORD4FARBPROC MultiTexCoord4f = nullptr;
  PFNGLBLENDEQUATIONPROC BlendEquation = nullptr;
  PFNGLPOINTPARAMETERFPROC PointParameterf = nullptr;
  PFNGLPOINTPARAMETERFVPROC PointParameterfv = nullptr;
  PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer = nullptr;
  PFNGLFOGCOORDPOINTERPROC FogCoordPointer = nullptr;
  PFNGLCOMPRESSEDTEXIMAGE2DPROC CompressedTexImage2D = nullptr;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample = nullptr;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
  PFNGLGENERATEMIPMAPPROC GenerateMipmap = nullptr;
  PFNGLPROVOKINGVERTEXPROC ProvokingVertex = nullptr;  // may stay null
  // Buffer objects; without them everything is drawn from system memory.
  PFNGLGENBUFFERSPROC GenBuffers = nullptr;
  PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
  PFNGLBINDBUFFERPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAPROC BufferData = nullptr;
  PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;

  // Facts read from the implementation.
  int version = 0;  // major * 10 + minor
  bool combine3 = false;       // the multiply-add combiner operation
  bool anisotropic = false;
  bool mirror_clamp = false;
  bool bgra_arrays = false;    // colour arrays in B, G, R, A byte order
  bool s3tc = false;
  GLint max_samples = 0;
  GLint max_texture_size = 0;
  GLint max_renderbuffer_size = 0;
  GLint max_texture_units = 0;
  GLint max_lights = 0;
  GLint max_clip_planes = 0;
  GLfloat max_point_size = 1.0f;
  GLfloat max_anisotropy = 1.0f;

  // Loads everything from the current context; false when an entry point
  // the layer cannot do without is missing (framebuffer objects, multitexture).
  bool load(QOpenGLContext* ctx);
};

}  // namespace gfx
