// HostContract.h: the GL state a host hands the plug-in with each call that works in its context (17 process,
// 18 instantiate, 19 deinstantiate, 23 resize), and what the plug-in hands back. The one place it is written.
//
// What the plug-in relies on at entry (it never sets these itself, so its passes write their results as they
// are, into its own targets and into the host's framebuffer alike):
//   - the host's context current, its framebuffer bound for draw and read (any name, 0 included) and the
//     viewport set to the output (x and y may be above 0);
//   - blending, depth test, stencil test, scissor test, face culling and rasterizer discard off;
//   - polygon mode FILL and all four colour channels writable.
// What is the host's and handed back as found, whatever it is: the framebuffer bindings and the viewport, the
// program, the active texture unit and the texture bound to every target of every unit, the vertex array and
// the array, uniform, pixel pack and unpack, indirect-draw and transform-feedback buffers, and all the switches
// above with the blend equation and factors, the depth function and mask and the front face. A host may keep
// a program or textures of its own bound: they are restored, not assumed to be 0.
//
// Debug builds of the kit check both around every such call in the dispatcher and report each breach as one
// line, "host contract: ...", on the debugger output and standard error (SetHostContractChecks turns the check
// on or off in any build).
#pragma once
#include <cstdint>
#include <string>

#include "ffgl/GL.h"

namespace ffgl {

// The state above, as one record of integers.
struct HostGlState {
    static constexpr int kUnits = 32;  // texture units compared, at most
    GLint drawFramebuffer = 0, readFramebuffer = 0, viewport[4] = {};
    GLint program = 0, activeTexture = 0, units = 0;
    GLint texture2D[kUnits] = {}, texture2DArray[kUnits] = {}, texture3D[kUnits] = {}, textureCubeMap[kUnits] = {},
          textureRectangle[kUnits] = {};
    GLint vertexArray = 0, arrayBuffer = 0, uniformBuffer = 0, pixelPackBuffer = 0, pixelUnpackBuffer = 0,
          drawIndirectBuffer = 0, transformFeedbackBuffer = 0;
    GLint blend = 0, blendEquation[2] = {}, blendFactors[4] = {};
    GLint depthTest = 0, depthFunc = 0, depthMask = 0, stencilTest = 0, scissorTest = 0;
    GLint cullFace = 0, frontFace = 0, polygonMode = 0, colorMask[4] = {}, rasterizerDiscard = 0;

    // Reads the current context's state; changes nothing (the active unit is put back).
    static HostGlState Capture();
};

// What the host's state at entry breaks of the plug-in's assumptions, as parts ("blending on") joined by "; ";
// "" when nothing.
std::string BrokenAssumptions(const HostGlState& atEntry);
// What differs between two captures, as "name: before -> after" parts joined by "; "; "" when nothing.
std::string StateChanges(const HostGlState& before, const HostGlState& after);

// The check around one dispatcher call: nothing unless checks are on, the code works in the host's context
// and a context is current. Reports as the header says.
class HostContractCheck {
public:
    explicit HostContractCheck(uint32_t functionCode);
    ~HostContractCheck();
    HostContractCheck(const HostContractCheck&) = delete;
    HostContractCheck& operator=(const HostContractCheck&) = delete;

private:
    uint32_t code_;
    bool active_ = false;
    HostGlState entry_;
};

// On by default in debug builds (NDEBUG not defined), off otherwise.
void SetHostContractChecks(bool on);
bool HostContractChecks();
// The report lines since the last call ("" when none), for tests.
std::string TakeHostContractReport();

}  // namespace ffgl
