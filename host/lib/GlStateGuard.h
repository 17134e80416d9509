// GlStateGuard.h: a snapshot of the GL state a host relies on across a plug-in call, to compare before and
// after. Every value is stored as GLint (enables and masks as 0/1) under the member name that Diff() prints.
// Capture() needs a current context and changes nothing (it walks the texture units and puts the active
// unit back).
#pragma once
#include <string>

#include "ffgl/FFGLTypes.h"
#include "ffgl/GL.h"

namespace vexa::host {

struct GlStateSnapshot {
    static constexpr int kMaxTextureUnits = 32;

    // framebuffers and viewport
    GLint drawFramebuffer = 0, readFramebuffer = 0;
    GLint drawBuffer = 0, readBuffer = 0;  // colour buffer choice of the bound framebuffers
    GLint viewport[4] = {};
    GLint renderbuffer = 0;

    // program and textures
    GLint program = 0;
    GLint activeTexture = 0;  // GL_TEXTURE0 + unit
    GLint textureUnits = 0;   // units recorded below: GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, at most 32
    GLint texture2D[kMaxTextureUnits] = {};
    GLint texture2DArray[kMaxTextureUnits] = {};
    GLint texture3D[kMaxTextureUnits] = {};
    GLint textureCubeMap[kMaxTextureUnits] = {};
    GLint textureRectangle[kMaxTextureUnits] = {};
    GLint sampler[kMaxTextureUnits] = {};

    // vertex arrays and buffers (the element buffer is the bound vertex array's)
    GLint vertexArray = 0;
    GLint arrayBuffer = 0, elementArrayBuffer = 0, uniformBuffer = 0;
    GLint pixelPackBuffer = 0, pixelUnpackBuffer = 0;
    GLint drawIndirectBuffer = 0, transformFeedbackBuffer = 0, transformFeedback = 0;
    GLint copyReadBuffer = 0, copyWriteBuffer = 0;

    // fixed-function switches
    GLint blend = 0;
    GLint blendEquationRgb = 0, blendEquationAlpha = 0;
    GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    GLint depthTest = 0, depthFunc = 0, depthMask = 0;
    GLint stencilTest = 0;
    GLint cullFace = 0, cullFaceMode = 0, frontFace = 0;
    GLint polygonMode[2] = {};
    GLint colorMask[4] = {};
    GLint scissorTest = 0, scissorBox[4] = {};
    GLint rasterizerDiscard = 0, framebufferSrgb = 0;

    // pixel store
    GLint packAlignment = 0, unpackAlignment = 0, packRowLength = 0, unpackRowLength = 0;
};

GlStateSnapshot Capture();

bool operator==(const GlStateSnapshot& a, const GlStateSnapshot& b);
inline bool operator!=(const GlStateSnapshot& a, const GlStateSnapshot& b)
{
    return !(a == b);
}

// One line per difference, "name: before -> after" (per-unit values as "texture2D[unit 3]: 0 -> 7");
// "" when equal.
std::string Diff(const GlStateSnapshot& before, const GlStateSnapshot& after);

// What changed since `before` was captured: Diff(before, Capture()), "" when nothing did.
std::string ChangesSince(const GlStateSnapshot& before);

// Puts the context into a state a real host may well be in before a plug-in call, with every value that
// differs from the GL defaults one the plug-in must hand back unchanged: `hostFbo` bound for draw and read,
// the viewport (an offset one shows a plug-in that assumes x = y = 0), pack alignment 1, unpack alignment 2
// and a scissor box that is not the default (scissor test stays off). Program 0, texture unit 0 and no
// bound textures or buffers, which a plug-in restores to anyway, are left as they are.
void SetNonDefaultHostState(GLuint hostFbo, const ffgl::FFGLViewportStruct& viewport);

// A linked program of the host's own, which a checked call leaves bound across the plug-in call the way a host
// may leave one. 0 on failure.
GLuint MakeHostProgram();

// The check around one plug-in call made with the GL context current, as the tests and the fuzz target make it.
// Begin() puts the context into a non-default host state (SetNonDefaultHostState with `hostProgram` bound),
// collects the GL errors the caller's own work left and captures the state. End() captures again, unbinds the
// host program and says what the call did wrong.
class HostStateCheck {
public:
    // The GL errors pending before the call ("" when none): the caller's, not the plug-in's.
    std::string Begin(GLuint hostFbo, const ffgl::FFGLViewportStruct& viewport, GLuint hostProgram);
    // "" when the call handed the state back and left no GL error; else the changes ("name: before -> after",
    // one per line) and then "GL errors: ..." for the errors it left behind.
    std::string End();

private:
    GlStateSnapshot before_;
};

}  // namespace vexa::host
