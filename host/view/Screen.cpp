// Screen.cpp: one small program draws both the background and the picture.
#include "host/view/Screen.h"

#include <algorithm>
#include <cstdint>

#include "host/lib/HostGl.h"

namespace vexa::view {
namespace {

const char* const kVertex = R"(#version 410 core
layout(location = 0) in vec2 corner;
out vec2 uv;
void main()
{
    uv = corner * 0.5 + 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// mode 0: the background (checker or colour); mode 1: the picture, premultiplied.
const char* const kFragment = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform int mode;
uniform vec4 colour;        // the background colour; alpha 0 asks for the checkerboard
uniform float checkerSize;  // pixels
uniform vec4 area;          // the picture area: x, y, width, height in window pixels; squares count from its top
uniform sampler2D picture;
void main()
{
    if (mode == 1) {
        fragColor = texture(picture, uv);
        return;
    }
    if (colour.a > 0.0) {
        fragColor = colour;
        return;
    }
    vec2 p = floor(vec2(gl_FragCoord.x - area.x, area.y + area.w - gl_FragCoord.y) / checkerSize);
    float grey = mod(p.x + p.y, 2.0) > 0.5 ? 0.6 : 0.4;
    fragColor = vec4(vec3(grey), 1.0);
}
)";

}  // namespace

// Example: a 1000x1000 window and a 4x3 picture take the width branch (4·1000 ≥ 3·1000), so height
// = (1000·3·2 + 4) / 8 = 750, x = 0 and y = 125. The 64-bit cross products keep large sizes from
// overflowing.
PictureArea FitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight)
{
    PictureArea a;
    a.windowWidth = windowWidth;
    a.windowHeight = windowHeight;
    a.width = windowWidth;
    a.height = windowHeight;
    // If any size is zero or negative, the area stays the whole window at 0,0.
    if (pictureWidth > 0 && pictureHeight > 0 && windowWidth > 0 && windowHeight > 0) {
        // Width-limited unless the picture is relatively taller than the window (integer cross products).
        if (int64_t(pictureWidth) * windowHeight >= int64_t(pictureHeight) * windowWidth) {
            // Adding pictureWidth before dividing by 2·pictureWidth rounds to the nearest pixel,
            // half up. max(1, …) keeps a very wide picture from getting height 0.
            a.height = std::max(1, int((int64_t(windowWidth) * pictureHeight * 2 + pictureWidth) / (2 * pictureWidth)));
        } else {
            a.width =
                std::max(1, int((int64_t(windowHeight) * pictureWidth * 2 + pictureHeight) / (2 * pictureHeight)));
        }
    }
    // The halving truncates, so an odd leftover pixel goes to the top or right bar. For example, a
    // 251-pixel gap gives y = 125, which leaves 126 rows above.
    a.x = (windowWidth - a.width) / 2;
    a.y = (windowHeight - a.height) / 2;
    return a;
}

// Needs the window's context current. Every handle it makes is freed by Release().
bool Screen::Create(std::string* error)
{
    // On failure the linker's message is already in *error, and this line puts a prefix in front
    // of it.
    program_ = host::LinkProgram(kVertex, kFragment, error);
    if (!program_) {
        *error = "the window's shader does not build: " + *error;
        return false;
    }
    // Locations are looked up once here. A uniform the compiler dropped gets -1, and GL ignores
    // glUniform calls at location -1.
    modeLoc_ = glGetUniformLocation(program_, "mode");
    colourLoc_ = glGetUniformLocation(program_, "colour");
    checkerLoc_ = glGetUniformLocation(program_, "checkerSize");
    areaLoc_ = glGetUniformLocation(program_, "area");
    pictureLoc_ = glGetUniformLocation(program_, "picture");

    // The corners are in triangle-strip order (bottom-left, bottom-right, top-left, top-right), so
    // the two triangles cover the viewport.
    const float corners[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    // The caller's vertex array and array buffer bindings are saved here and restored at the end,
    // so Create leaves the current bindings as it found them. The attribute set-up stays recorded
    // in vertexArray_.
    GLint previousArray = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Attribute 0 is the shader's `corner`. The pointer refers to buffer_, which is bound at this
    // call, and the vertex array keeps that reference.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(GLuint(previousArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
    return true;
}

void Screen::Release()
{
    if (program_) glDeleteProgram(program_);
    if (buffer_) glDeleteBuffers(1, &buffer_);
    if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
    // Zeroing the handles makes a second call do nothing.
    program_ = buffer_ = vertexArray_ = 0;
}

// Blend factors (1, 1 − a) give premultiplied "over": result = src + dst·(1 − src.a). The scissor
// limits later clears and draws to the picture area.
void Screen::Bind(const PictureArea& area) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(area.x, area.y, area.width, area.height);
    glUseProgram(program_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x, area.y, area.width, area.height);
}

void Screen::DrawBars(const PictureArea& area) const
{
    // When the picture fills the window there are no bars to clear.
    if (area.width == area.windowWidth && area.height == area.windowHeight) return;
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // glClear obeys the scissor box, so the box is widened to the whole window first. The clear
    // covers the picture area too, and Draw paints over it afterwards.
    glScissor(0, 0, area.windowWidth, area.windowHeight);
    glClearColor(0.06f, 0.06f, 0.07f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The caller's clear colour and the picture-area scissor are put back.
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glScissor(area.x, area.y, area.width, area.height);
}

void Screen::Draw(GLuint picture, const tool::Background& background, const PictureArea& area) const
{
    const tool::Colour8& c = background.colour;
    glUniform1i(modeLoc_, 0);
    // A colour alpha of 0 tells the shader to draw the checkerboard. The 8-bit channels are
    // divided by 255 to get 0..1.
    glUniform4f(colourLoc_, c.r / 255.f, c.g / 255.f, c.b / 255.f, background.checker ? 0.f : 1.f);
    glUniform1f(checkerLoc_, float(kCheckerPixels));
    glUniform4f(areaLoc_, float(area.x), float(area.y), float(area.width), float(area.height));
    // The sampler reads unit 0, which Bind() made active.
    glUniform1i(pictureLoc_, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The background is drawn first so the picture blends over it. With no picture (0), only the
    // background is drawn.
    if (picture) {
        glBindTexture(GL_TEXTURE_2D, picture);
        glUniform1i(modeLoc_, 1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

// Only a reference to `screen` is kept, so the Screen must outlive this object.
PluginCall::PluginCall(const Screen& screen, const PictureArea& area, Timer* timer)
    : screen_(screen), area_(area), timer_(timer)
{
}

void PluginCall::Enter()
{
    // The interface's state is captured before anything is changed, so that Leave() can compare
    // against it.
    interface_ = host::Capture();
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_SCISSOR_TEST);  // the box stays the interface's: a plug-in must not rely on it
}

void PluginCall::Before(Call call)
{
    // Other calls pass through without timing or checks.
    if (call != Call::Process) return;
    // This snapshot is taken after Enter() has set up FFGL's entry state, and it is what the
    // plug-in must hand back.
    entry_ = host::Capture();
    if (timer_) timer_->Begin();
}

void PluginCall::After(Call call)
{
    if (call != Call::Process) return;
    // The timer stops before the capture and diff, so checking the state is not counted in the
    // plug-in's time.
    if (timer_) timer_->End();
    pluginChanges_ = host::Diff(entry_, host::Capture());
}

void PluginCall::Leave()
{
    // Bind() sets program, vertex array, buffer, blending and scissor. The texture on unit 0 comes
    // from the recorded snapshot. Anything else the plug-in left different shows up in
    // interfaceChanges_.
    screen_.Bind(area_);
    glBindTexture(GL_TEXTURE_2D, GLuint(interface_.texture2D[0]));
    interfaceChanges_ = host::Diff(interface_, host::Capture());
}

}  // namespace vexa::view
