// gl_fixture.h: what the shader tests share: the shared headless GL context, the kit's quad, a
// float target to draw a fragment program into, small float textures, and compilation that prints the
// numbered text when a program does not build.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "ffgl/Plugin.h"
#include "ffgl/Quad.h"
#include "ffgl/Scopes.h"
#include "ffgl/Shader.h"
#include "fx/gl/RenderTarget.h"
#include "host/lib/HostGl.h"
#include "tests/gl_context.h"

namespace gltest {

// The text with a line number in front of every line, the way a shader error log counts them.
inline std::string Numbered(const std::string& text)
{
    std::ostringstream out;
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) out << n << ": " << line << '\n';
    return out.str();
}

// Compiles `fragment` against the kit's effect vertex shader. On failure the returned text holds what the
// compiler printed followed by the numbered fragment text; on success it is empty.
inline std::string CompileEffectProgram(ffglex::FFGLShader& shader, const std::string& fragment)
{
    testing::internal::CaptureStdout();
    const bool ok = shader.Compile(ffglqs::Plugin::VertexShader(), fragment);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (ok) return std::string();
    return printed + "\n" + Numbered(fragment);
}

// One sampler of a draw: the texture goes on `unit` and the sampler uniform `name` is set to that unit.
struct SamplerBinding {
    const char* name;
    int unit;
    GLuint texture;
};

// The shader suites: the quad of QuadTest, and a draw of one program into a float target.
class GlSuite : public vexa::test::QuadTest {
protected:
    // Clears `target`, draws `shader` over all of it and reads every texel back. `setUniforms` runs with the
    // program bound, after the samplers are set. Leaves no program, texture or framebuffer of its own bound.
    static vexa::host::Pixels Draw(ffglex::FFGLShader& shader, const fx::RenderTarget& target,
                                   const std::vector<SamplerBinding>& samplers,
                                   const std::function<void()>& setUniforms)
    {
        {
            ffglex::ScopedFramebuffer framebuffer(target.Framebuffer());
            glViewport(0, 0, target.Width(), target.Height());
            glClearColor(0.f, 0.f, 0.f, 0.f);
            glClear(GL_COLOR_BUFFER_BIT);
            ffglex::ScopedShaderBinding program(shader.GetGLID());
            for (const SamplerBinding& s : samplers) {
                glActiveTexture(GL_TEXTURE0 + GLenum(s.unit));
                glBindTexture(GL_TEXTURE_2D, s.texture);
                shader.SetInt(s.name, s.unit);
            }
            glActiveTexture(GL_TEXTURE0);
            if (setUniforms) setUniforms();
            Quad().Draw();
            for (const SamplerBinding& s : samplers) {
                glActiveTexture(GL_TEXTURE0 + GLenum(s.unit));
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            glActiveTexture(GL_TEXTURE0);
        }
        return vexa::host::ReadTexture(target.Texture(), target.Width(), target.Height());
    }
};

}  // namespace gltest
