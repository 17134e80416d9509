// GlStateGuard.cpp: one table drives capture, comparison and the difference report, so a state added to
// the snapshot is queried, compared and named in one line.
#include "host/lib/GlStateGuard.h"

#include <cstddef>
#include <cstdio>
#include <type_traits>

#include "host/lib/HostGl.h"

namespace vexa::host {
namespace {

// Values treats each table row as count consecutive GLints at the member's byte offset, and
// offsetof is only defined for standard-layout types.
static_assert(std::is_standard_layout<GlStateSnapshot>::value, "fields are addressed by offset");

// The kind decides how Capture fills a row; PerUnit rows are also the only ones Diff reports unit
// by unit.
enum class Query {
    Integer,   // glGetIntegerv
    Enabled,   // glIsEnabled
    Booleans,  // glGetBooleanv, stored as 0/1
    PerUnit,   // glGetIntegerv with each texture unit made active in turn
};

// One row per snapshot member: name is the member's own spelling for reports, offset and count
// locate its GLints, and pname is what Capture queries.
struct Field {
    const char* name;
    size_t offset;
    int count;
    GLenum pname;
    Query query;
    bool hex;  // print as an enum value
};

// #member stringizes the member, so a report names exactly the field that differs.
#define VEXA_FIELD(member, count, pname, query, hex)                                \
    Field                                                                           \
    {                                                                               \
#member, offsetof(GlStateSnapshot, member), count, pname, Query::query, hex \
    }

// Per-unit rows have kUnits entries and == and Diff walk all of them, while Capture fills only the
// first textureUnits; the rest keep what the snapshot's construction gave them.
constexpr int kUnits = GlStateSnapshot::kMaxTextureUnits;

// Row order is both the query order and the order of report lines. The activeTexture row is read
// in Capture's first loop, before the per-unit pass changes the active unit, which is what lets
// that pass restore it. The textureUnits row has GL_NONE, so Capture skips its query, but == and
// Diff still compare the clamped unit count.
const Field kFields[] = {
    VEXA_FIELD(drawFramebuffer, 1, GL_DRAW_FRAMEBUFFER_BINDING, Integer, false),
    VEXA_FIELD(readFramebuffer, 1, GL_READ_FRAMEBUFFER_BINDING, Integer, false),
    VEXA_FIELD(drawBuffer, 1, GL_DRAW_BUFFER, Integer, true),
    VEXA_FIELD(readBuffer, 1, GL_READ_BUFFER, Integer, true),
    VEXA_FIELD(viewport, 4, GL_VIEWPORT, Integer, false),
    VEXA_FIELD(renderbuffer, 1, GL_RENDERBUFFER_BINDING, Integer, false),
    VEXA_FIELD(program, 1, GL_CURRENT_PROGRAM, Integer, false),
    VEXA_FIELD(activeTexture, 1, GL_ACTIVE_TEXTURE, Integer, true),
    VEXA_FIELD(textureUnits, 1, GL_NONE, Integer, false),  // filled in by Capture
    VEXA_FIELD(texture2D, kUnits, GL_TEXTURE_BINDING_2D, PerUnit, false),
    VEXA_FIELD(texture2DArray, kUnits, GL_TEXTURE_BINDING_2D_ARRAY, PerUnit, false),
    VEXA_FIELD(texture3D, kUnits, GL_TEXTURE_BINDING_3D, PerUnit, false),
    VEXA_FIELD(textureCubeMap, kUnits, GL_TEXTURE_BINDING_CUBE_MAP, PerUnit, false),
    VEXA_FIELD(textureRectangle, kUnits, GL_TEXTURE_BINDING_RECTANGLE, PerUnit, false),
    VEXA_FIELD(sampler, kUnits, GL_SAMPLER_BINDING, PerUnit, false),
    VEXA_FIELD(vertexArray, 1, GL_VERTEX_ARRAY_BINDING, Integer, false),
    VEXA_FIELD(arrayBuffer, 1, GL_ARRAY_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(elementArrayBuffer, 1, GL_ELEMENT_ARRAY_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(uniformBuffer, 1, GL_UNIFORM_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(pixelPackBuffer, 1, GL_PIXEL_PACK_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(pixelUnpackBuffer, 1, GL_PIXEL_UNPACK_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(drawIndirectBuffer, 1, GL_DRAW_INDIRECT_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(transformFeedbackBuffer, 1, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(transformFeedback, 1, GL_TRANSFORM_FEEDBACK_BINDING, Integer, false),
    VEXA_FIELD(copyReadBuffer, 1, GL_COPY_READ_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(copyWriteBuffer, 1, GL_COPY_WRITE_BUFFER_BINDING, Integer, false),
    VEXA_FIELD(blend, 1, GL_BLEND, Enabled, false),
    VEXA_FIELD(blendEquationRgb, 1, GL_BLEND_EQUATION_RGB, Integer, true),
    VEXA_FIELD(blendEquationAlpha, 1, GL_BLEND_EQUATION_ALPHA, Integer, true),
    VEXA_FIELD(blendSrcRgb, 1, GL_BLEND_SRC_RGB, Integer, true),
    VEXA_FIELD(blendDstRgb, 1, GL_BLEND_DST_RGB, Integer, true),
    VEXA_FIELD(blendSrcAlpha, 1, GL_BLEND_SRC_ALPHA, Integer, true),
    VEXA_FIELD(blendDstAlpha, 1, GL_BLEND_DST_ALPHA, Integer, true),
    VEXA_FIELD(depthTest, 1, GL_DEPTH_TEST, Enabled, false),
    VEXA_FIELD(depthFunc, 1, GL_DEPTH_FUNC, Integer, true),
    VEXA_FIELD(depthMask, 1, GL_DEPTH_WRITEMASK, Booleans, false),
    VEXA_FIELD(stencilTest, 1, GL_STENCIL_TEST, Enabled, false),
    VEXA_FIELD(cullFace, 1, GL_CULL_FACE, Enabled, false),
    VEXA_FIELD(cullFaceMode, 1, GL_CULL_FACE_MODE, Integer, true),
    VEXA_FIELD(frontFace, 1, GL_FRONT_FACE, Integer, true),
    VEXA_FIELD(polygonMode, 2, GL_POLYGON_MODE, Integer, true),
    VEXA_FIELD(colorMask, 4, GL_COLOR_WRITEMASK, Booleans, false),
    VEXA_FIELD(scissorTest, 1, GL_SCISSOR_TEST, Enabled, false),
    VEXA_FIELD(scissorBox, 4, GL_SCISSOR_BOX, Integer, false),
    VEXA_FIELD(rasterizerDiscard, 1, GL_RASTERIZER_DISCARD, Enabled, false),
    VEXA_FIELD(framebufferSrgb, 1, GL_FRAMEBUFFER_SRGB, Enabled, false),
    VEXA_FIELD(packAlignment, 1, GL_PACK_ALIGNMENT, Integer, false),
    VEXA_FIELD(unpackAlignment, 1, GL_UNPACK_ALIGNMENT, Integer, false),
    VEXA_FIELD(packRowLength, 1, GL_PACK_ROW_LENGTH, Integer, false),
    VEXA_FIELD(unpackRowLength, 1, GL_UNPACK_ROW_LENGTH, Integer, false),
};

#undef VEXA_FIELD

// Returns the first GLint of row f inside s; the const overload serves comparison and reporting.
GLint* Values(GlStateSnapshot& s, const Field& f)
{
    return reinterpret_cast<GLint*>(reinterpret_cast<char*>(&s) + f.offset);
}

const GLint* Values(const GlStateSnapshot& s, const Field& f)
{
    return reinterpret_cast<const GLint*>(reinterpret_cast<const char*>(&s) + f.offset);
}

// Hex rows print each value as at least four hex digits of its unsigned form, others in decimal,
// joined by spaces: a value of 1029 prints as 0x0405, a viewport as "0 0 640 480".
std::string Format(const Field& f, const GLint* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        char number[24];
        std::snprintf(number, sizeof(number), f.hex ? "0x%04X" : "%d", f.hex ? unsigned(values[i]) : values[i]);
        if (i) text += ' ';
        text += number;
    }
    return text;
}

}  // namespace

GlStateSnapshot Capture()
{
    GlStateSnapshot s;
    GLint units = 0;
    // The driver's unit count is clamped to 0..kMaxTextureUnits so per-unit writes never run past
    // the arrays; a larger count reads only the first kMaxTextureUnits units.
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    s.textureUnits =
        units < 0 ? 0 : (units > GlStateSnapshot::kMaxTextureUnits ? GlStateSnapshot::kMaxTextureUnits : units);
    for (const Field& f : kFields) {
        GLint* out = Values(s, f);
        switch (f.query) {
            case Query::Integer:
                // Skips the GL_NONE row, keeping the clamped count written above.
                if (f.pname != GL_NONE) glGetIntegerv(f.pname, out);
                break;
            case Query::Enabled:
                *out = glIsEnabled(f.pname) ? 1 : 0;
                break;
            case Query::Booleans: {
                // Four flags fit the largest Booleans row, colorMask; depthMask uses only the
                // first.
                GLboolean flags[4] = {};
                glGetBooleanv(f.pname, flags);
                for (int i = 0; i < f.count; ++i) out[i] = flags[i] ? 1 : 0;
                break;
            }
            case Query::PerUnit:
                break;  // below, one pass over the units for all per-unit fields
        }
    }
    // Each unit is made active once and every per-unit row is read from it, instead of one pass
    // over the units per row.
    for (int unit = 0; unit < s.textureUnits; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        for (const Field& f : kFields) {
            if (f.query == Query::PerUnit) glGetIntegerv(f.pname, Values(s, f) + unit);
        }
    }
    // Restores the active unit read in the first loop; without it, capturing would itself change
    // GL_ACTIVE_TEXTURE and the next snapshot would show a difference.
    glActiveTexture(GLenum(s.activeTexture));
    return s;
}

// Every GLint of every row counts, including textureUnits and all kUnits entries of the per-unit
// rows.
bool operator==(const GlStateSnapshot& a, const GlStateSnapshot& b)
{
    for (const Field& f : kFields) {
        const GLint* x = Values(a, f);
        const GLint* y = Values(b, f);
        for (int i = 0; i < f.count; ++i) {
            if (x[i] != y[i]) return false;
        }
    }
    return true;
}

// One line per differing per-unit entry, such as "texture2D[unit 3]: 0 -> 7"; other rows give one
// line with all their values when any differ, such as "viewport: 0 0 640 480 -> 0 0 320 240".
// Equal snapshots give an empty report.
std::string Diff(const GlStateSnapshot& before, const GlStateSnapshot& after)
{
    std::string report;
    for (const Field& f : kFields) {
        const GLint* x = Values(before, f);
        const GLint* y = Values(after, f);
        if (f.query == Query::PerUnit) {
            for (int unit = 0; unit < f.count; ++unit) {
                if (x[unit] == y[unit]) continue;
                report += std::string(f.name) + "[unit " + std::to_string(unit) + "]: " + Format(f, x + unit, 1) +
                          " -> " + Format(f, y + unit, 1) + "\n";
            }
            continue;
        }
        bool same = true;
        for (int i = 0; i < f.count; ++i) same = same && x[i] == y[i];
        if (!same) report += std::string(f.name) + ": " + Format(f, x, f.count) + " -> " + Format(f, y, f.count) + "\n";
    }
    return report;
}

// Compares against a capture made now, in whatever context is current.
std::string ChangesSince(const GlStateSnapshot& before)
{
    return Diff(before, Capture());
}

// These values differ from GL's defaults (pack and unpack alignment start at 4, the scissor box at
// the full surface), so a call that resets them to defaults instead of restoring them shows in the
// diff. The scissor test itself is left as it was.
void SetNonDefaultHostState(GLuint hostFbo, const ffgl::FFGLViewportStruct& viewport)
{
    glBindFramebuffer(GL_FRAMEBUFFER, hostFbo);
    glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width), GLsizei(viewport.height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glScissor(1, 2, 3, 4);
}

// Its only use is as a nonzero program that Begin binds, so a call that leaves another program, or
// none, bound shows as a change of program.
GLuint MakeHostProgram()
{
    return LinkProgram("#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                       "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 1.0, 1.0); }\n", nullptr);
}

// Host state is set first, then pending GL errors are taken and returned to the caller so they
// stay apart from End's report, and the snapshot comes last so it holds the state just set.
std::string HostStateCheck::Begin(GLuint hostFbo, const ffgl::FFGLViewportStruct& viewport, GLuint hostProgram)
{
    SetNonDefaultHostState(hostFbo, viewport);
    glUseProgram(hostProgram);
    std::string earlier = TakeGlErrors();
    before_ = Capture();
    return earlier;
}

std::string HostStateCheck::End()
{
    // The diff is taken before glUseProgram(0), so unbinding the host program is not reported as a
    // change.
    std::string report = Diff(before_, Capture());
    const std::string errors = TakeGlErrors();
    if (!errors.empty()) report += "GL errors: " + errors + "\n";
    glUseProgram(0);
    return report;
}

}  // namespace vexa::host
