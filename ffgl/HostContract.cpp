// The host contract of HostContract.h, captured, compared and reported.
#include "ffgl/HostContract.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "ffgl/FFGLTypes.h"
#include "platform/Platform.h"

namespace ffgl {
namespace {

#ifdef NDEBUG
// Off when NDEBUG is defined and on otherwise. The flag is atomic so that SetHostContractChecks
// and the constructor's read never race, without taking the report mutex.
std::atomic<bool> g_checks{false};
#else
std::atomic<bool> g_checks{true};
#endif

// A function-local static is built on first use, so a report made before other statics exist still
// finds the mutex constructed.
std::mutex& ReportMutex()
{
    static std::mutex m;
    return m;
}

// Report lines pile up here until TakeHostContractReport swaps them out. Every access holds
// ReportMutex.
std::string& PendingReport()
{
    static std::string report;
    return report;
}

// Only the four GL codes get here, since the constructor stays inactive for any other. So every
// code the cases above don't match is FF_RESIZE.
const char* CallName(uint32_t code)
{
    switch (code) {
        case FF_PROCESS_OPENGL:
            return "process (17)";
        case FF_INSTANTIATE_GL:
            return "instantiate (18)";
        case FF_DEINSTANTIATE_GL:
            return "deinstantiate (19)";
        default:
            return "resize (23)";
    }
}

// glIsEnabled returns a GLboolean. Turning it into 0 or 1 lets Compare treat each switch like any
// other GLint.
GLint Enabled(GLenum cap)
{
    return glIsEnabled(cap) ? 1 : 0;
}

// The parts of a report: "name: a -> b" for each value that differs, values of a run printed together.
void Compare(std::string& out, const char* name, const GLint* a, const GLint* b, int n)
{
    // Equal runs add nothing, so a call that changes no state leaves out empty. Example: viewport
    // {0,0,640,360} against {0,0,320,180} appends "viewport: 0 0 640 360 -> 0 0 320 180", after ";
    // " when out already holds a part.
    if (std::equal(a, a + n, b)) return;
    auto text = [n](const GLint* v) {
        std::string s;
        for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]);
        return s;
    };
    out += (out.empty() ? "" : "; ") + std::string(name) + ": " + text(a) + " -> " + text(b);
}

// Each unit is compared as a run of one, so the report names the unit, as in "2D texture[unit 3]:
// 5 -> 0".
void CompareUnits(std::string& out, const char* name, const GLint* a, const GLint* b, int units)
{
    for (int u = 0; u < units; ++u) {
        const std::string unitName = std::string(name) + "[unit " + std::to_string(u) + "]";
        Compare(out, unitName.c_str(), a + u, b + u, 1);
    }
}

// The debugger and stderr writes happen outside the lock. Only the append to the pending report is
// serialised, so lines from concurrent calls never interleave inside that string.
void Report(const std::string& line)
{
    const std::string text = "host contract: " + line + "\n";
    platform::DebugOutput(text.c_str());
    std::fputs(text.c_str(), stderr);
    std::lock_guard<std::mutex> lock(ReportMutex());
    PendingReport() += text;
}

}  // namespace

HostGlState HostGlState::Capture()
{
    HostGlState s;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    // Every per-unit array holds kUnits (32) entries. The clamp keeps the loop inside them, and a
    // driver reporting 48 units has units 32 to 47 left unread.
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &s.units);
    s.units = std::clamp(s.units, 0, kUnits);
    for (int u = 0; u < s.units; ++u) {
        // Texture bindings are per active unit, so each unit must be selected before its five
        // targets are read.
        glActiveTexture(GLenum(GL_TEXTURE0 + u));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D[u]);
        glGetIntegerv(GL_TEXTURE_BINDING_2D_ARRAY, &s.texture2DArray[u]);
        glGetIntegerv(GL_TEXTURE_BINDING_3D, &s.texture3D[u]);
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &s.textureCubeMap[u]);
        glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &s.textureRectangle[u]);
    }
    // The host's active unit is selected again. Without this, Capture would leave the last unit
    // selected, and the capture after the call would itself report an active-texture change.
    glActiveTexture(GLenum(s.activeTexture));
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &s.uniformBuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.pixelPackBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.pixelUnpackBuffer);
    glGetIntegerv(GL_DRAW_INDIRECT_BUFFER_BINDING, &s.drawIndirectBuffer);
    glGetIntegerv(GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, &s.transformFeedbackBuffer);
    s.blend = Enabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquation[0]);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquation[1]);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendFactors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendFactors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendFactors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendFactors[3]);
    s.depthTest = Enabled(GL_DEPTH_TEST);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    // Four entries, because the same array later receives the four-valued GL_COLOR_WRITEMASK. The
    // depth write mask uses only the first.
    GLboolean flags[4] = {};
    glGetBooleanv(GL_DEPTH_WRITEMASK, flags);
    s.depthMask = flags[0] ? 1 : 0;
    s.stencilTest = Enabled(GL_STENCIL_TEST);
    s.scissorTest = Enabled(GL_SCISSOR_TEST);
    s.cullFace = Enabled(GL_CULL_FACE);
    glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
    // GL_POLYGON_MODE may write two values, so the array has room for both. Only the first is kept
    // and compared.
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    s.polygonMode = polygonMode[0];
    glGetBooleanv(GL_COLOR_WRITEMASK, flags);
    for (int i = 0; i < 4; ++i) s.colorMask[i] = flags[i] ? 1 : 0;
    s.rasterizerDiscard = Enabled(GL_RASTERIZER_DISCARD);
    return s;
}

// Only the switches the plug-in relies on are checked. Framebuffer bindings and the viewport may
// hold any value at entry, so they never appear here.
std::string BrokenAssumptions(const HostGlState& s)
{
    std::string out;
    auto expect = [&out](bool holds, const char* what) {
        if (!holds) out += (out.empty() ? "" : "; ") + std::string(what);
    };
    expect(!s.blend, "blending on");
    expect(!s.depthTest, "the depth test on");
    expect(!s.stencilTest, "the stencil test on");
    expect(!s.scissorTest, "the scissor test on");
    expect(!s.cullFace, "face culling on");
    expect(!s.rasterizerDiscard, "rasterizer discard on");
    expect(s.polygonMode == GL_FILL, "a polygon mode other than FILL");
    expect(s.colorMask[0] && s.colorMask[1] && s.colorMask[2] && s.colorMask[3], "a colour channel masked");
    return out;
}

std::string StateChanges(const HostGlState& a, const HostGlState& b)
{
    std::string out;
    Compare(out, "draw framebuffer", &a.drawFramebuffer, &b.drawFramebuffer, 1);
    Compare(out, "read framebuffer", &a.readFramebuffer, &b.readFramebuffer, 1);
    Compare(out, "viewport", a.viewport, b.viewport, 4);
    Compare(out, "program", &a.program, &b.program, 1);
    Compare(out, "active texture", &a.activeTexture, &b.activeTexture, 1);
    // Only units that both captures read are compared. Units past either count stay zero and are
    // never reported.
    const int units = std::min(a.units, b.units);
    CompareUnits(out, "2D texture", a.texture2D, b.texture2D, units);
    CompareUnits(out, "2D array texture", a.texture2DArray, b.texture2DArray, units);
    CompareUnits(out, "3D texture", a.texture3D, b.texture3D, units);
    CompareUnits(out, "cube map texture", a.textureCubeMap, b.textureCubeMap, units);
    CompareUnits(out, "rectangle texture", a.textureRectangle, b.textureRectangle, units);
    Compare(out, "vertex array", &a.vertexArray, &b.vertexArray, 1);
    Compare(out, "array buffer", &a.arrayBuffer, &b.arrayBuffer, 1);
    Compare(out, "uniform buffer", &a.uniformBuffer, &b.uniformBuffer, 1);
    Compare(out, "pixel pack buffer", &a.pixelPackBuffer, &b.pixelPackBuffer, 1);
    Compare(out, "pixel unpack buffer", &a.pixelUnpackBuffer, &b.pixelUnpackBuffer, 1);
    Compare(out, "indirect draw buffer", &a.drawIndirectBuffer, &b.drawIndirectBuffer, 1);
    Compare(out, "transform feedback buffer", &a.transformFeedbackBuffer, &b.transformFeedbackBuffer, 1);
    Compare(out, "blending", &a.blend, &b.blend, 1);
    Compare(out, "blend equation", a.blendEquation, b.blendEquation, 2);
    Compare(out, "blend factors", a.blendFactors, b.blendFactors, 4);
    Compare(out, "depth test", &a.depthTest, &b.depthTest, 1);
    Compare(out, "depth function", &a.depthFunc, &b.depthFunc, 1);
    Compare(out, "depth mask", &a.depthMask, &b.depthMask, 1);
    Compare(out, "stencil test", &a.stencilTest, &b.stencilTest, 1);
    Compare(out, "scissor test", &a.scissorTest, &b.scissorTest, 1);
    Compare(out, "face culling", &a.cullFace, &b.cullFace, 1);
    Compare(out, "front face", &a.frontFace, &b.frontFace, 1);
    Compare(out, "polygon mode", &a.polygonMode, &b.polygonMode, 1);
    Compare(out, "colour mask", a.colorMask, b.colorMask, 4);
    Compare(out, "rasterizer discard", &a.rasterizerDiscard, &b.rasterizerDiscard, 1);
    return out;
}

// Runs at the start of a dispatcher call. Together with the destructor, it brackets the call, so
// the capture here is the host's state at entry.
HostContractCheck::HostContractCheck(uint32_t functionCode) : code_(functionCode)
{
    const bool glCall =
        code_ == FF_PROCESS_OPENGL || code_ == FF_INSTANTIATE_GL || code_ == FF_DEINSTANTIATE_GL || code_ == FF_RESIZE;
    // The loader is filled by the first instantiate: before it, nothing GL can be asked.
    active_ = glCall && g_checks && platform::CurrentGlContext() && glActiveTexture != nullptr;
    // Inactive checks capture nothing, and the destructor sees active_ false and returns at once.
    if (!active_) return;
    entry_ = HostGlState::Capture();
    const std::string broken = BrokenAssumptions(entry_);
    if (!broken.empty()) Report(std::string(CallName(code_)) + " entered with " + broken);
}

// Runs when the dispatcher call's scope ends, after the plug-in's GL work, so the second capture
// is what the call handed back.
HostContractCheck::~HostContractCheck()
{
    if (!active_) return;
    // Building the strings can throw. A destructor is implicitly noexcept, so an exception
    // escaping here would terminate the host process.
    try {
        const std::string changes = StateChanges(entry_, HostGlState::Capture());
        if (!changes.empty()) Report(std::string(CallName(code_)) + " handed back " + changes);
    } catch (...) {
        // A report that cannot be made (no memory) is dropped: the check never fails the host's call.
    }
}

// Only checks constructed later see the new setting. A check already built keeps the active_ it
// decided on.
void SetHostContractChecks(bool on)
{
    g_checks = on;
}

bool HostContractChecks()
{
    return g_checks;
}

// Swapping under the lock empties the pending report, so each line is returned once and later
// reports start a new string.
std::string TakeHostContractReport()
{
    std::lock_guard<std::mutex> lock(ReportMutex());
    std::string report;
    report.swap(PendingReport());
    return report;
}

}  // namespace ffgl
