// Screen.cpp: one small program draws both the background and the picture.
#include "host/view/Screen.h"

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
uniform float heightPixels; // the picture area's height: squares count from the top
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
    vec2 p = floor(vec2(gl_FragCoord.x, heightPixels - gl_FragCoord.y) / checkerSize);
    float grey = mod(p.x + p.y, 2.0) > 0.5 ? 0.6 : 0.4;
    fragColor = vec4(vec3(grey), 1.0);
}
)";

}  // namespace

bool Screen::Create(std::string* error)
{
    program_ = host::LinkProgram(kVertex, kFragment, error);
    if (!program_) {
        *error = "the window's shader does not build: " + *error;
        return false;
    }
    modeLoc_ = glGetUniformLocation(program_, "mode");
    colourLoc_ = glGetUniformLocation(program_, "colour");
    checkerLoc_ = glGetUniformLocation(program_, "checkerSize");
    heightLoc_ = glGetUniformLocation(program_, "heightPixels");
    pictureLoc_ = glGetUniformLocation(program_, "picture");

    const float corners[] = {-1.f, -1.f, 1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &buffer_);
    GLint previousArray = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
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
    program_ = buffer_ = vertexArray_ = 0;
}

void Screen::Bind(int width, int height) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glUseProgram(program_);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height);
}

void Screen::Draw(GLuint picture, const tool::Background& background, int height) const
{
    const tool::Colour8& c = background.colour;
    glUniform1i(modeLoc_, 0);
    glUniform4f(colourLoc_, c.r / 255.f, c.g / 255.f, c.b / 255.f, background.checker ? 0.f : 1.f);
    glUniform1f(checkerLoc_, float(kCheckerPixels));
    glUniform1f(heightLoc_, float(height));
    glUniform1i(pictureLoc_, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (picture) {
        glBindTexture(GL_TEXTURE_2D, picture);
        glUniform1i(modeLoc_, 1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
}

PluginCall::PluginCall(const Screen& screen, int width, int height, Timer* timer)
    : screen_(screen), width_(width), height_(height), timer_(timer)
{
}

void PluginCall::Enter()
{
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
    if (call != Call::Process) return;
    entry_ = host::Capture();
    if (timer_) timer_->Begin();
}

void PluginCall::After(Call call)
{
    if (call != Call::Process) return;
    if (timer_) timer_->End();
    pluginChanges_ = host::Diff(entry_, host::Capture());
}

void PluginCall::Leave()
{
    screen_.Bind(width_, height_);
    glBindTexture(GL_TEXTURE_2D, GLuint(interface_.texture2D[0]));
    interfaceChanges_ = host::Diff(interface_, host::Capture());
}

}  // namespace vexa::view
