// The kit's shader object: compile, link, share through the program cache, set uniforms.
#include "ffgl/Shader.h"

#include <cstdio>
#include <cstring>

#include "ffgl/ProgramCache.h"
#include "platform/Platform.h"

namespace ffglex {
namespace {

void ReportError(const char* prefix, const char* log)
{
    std::string line = std::string(prefix) + log;
    // Every report ends in exactly one newline: "Program link error: " with an empty log still
    // prints as a full line.
    if (line.empty() || line.back() != '\n') line += '\n';
    platform::DebugOutput(line.c_str());
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

GLuint CompileStage(GLenum stage, const std::string& source, const char* errorPrefix)
{
    GLuint shader = glCreateShader(stage);
    if (shader == 0) {
        ReportError(errorPrefix, "glCreateShader failed");
        return 0;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {0};
        // One byte is held back so the log stays NUL-terminated; a longer driver log is cut at
        // 1023 characters.
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        ReportError(errorPrefix, log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

FFGLShader::~FFGLShader() = default;

bool FFGLShader::Compile(const std::string& vertexSource, const std::string& fragmentSource)
{
    return Compile(vertexSource, std::string(), fragmentSource, {});
}

bool FFGLShader::Compile(const std::string& vertexSource, const std::string& geometrySource,
                         const std::string& fragmentSource, const std::vector<std::string>& feedbackVaryings)
{
    // Freeing first drops the old program and its cached locations, so a failure below leaves this
    // object holding nothing.
    FreeGLResources();

    // The key joins the three texts with a 0x1f byte and prefixes each varying with 0x1e, so text
    // moved from one stage to another yields a different key as long as no text contains those
    // bytes; the varyings belong in it because they change the linked program.
    std::string identity;
    identity.reserve(vertexSource.size() + geometrySource.size() + fragmentSource.size() + 64);
    identity += vertexSource;
    identity += '\x1f';
    identity += geometrySource;
    identity += '\x1f';
    identity += fragmentSource;
    for (const std::string& v : feedbackVaryings) {
        identity += '\x1e';
        identity += v;
    }
    // A hit skips compiling altogether; ProgramCacheFind has already counted this object's
    // reference.
    if (GLuint shared = ProgramCacheFind(identity)) {
        program_ = shared;
        return true;
    }

    GLuint vs = CompileStage(GL_VERTEX_SHADER, vertexSource, "Vertex Shader error: ");
    if (vs == 0) return false;
    GLuint gs = 0;
    // An empty geometry text means a program with vertex and fragment stages only.
    if (!geometrySource.empty()) {
        gs = CompileStage(GL_GEOMETRY_SHADER, geometrySource, "Geometry Shader error: ");
        if (gs == 0) {
            glDeleteShader(vs);
            return false;
        }
    }
    GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, "Fragment Shader error: ");
    if (fs == 0) {
        glDeleteShader(vs);
        if (gs) glDeleteShader(gs);
        return false;
    }

    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    if (gs) glAttachShader(program, gs);
    glAttachShader(program, fs);
    if (!feedbackVaryings.empty()) {
        std::vector<const char*> names;
        for (const std::string& v : feedbackVaryings) names.push_back(v.c_str());
        // Feedback varyings must be named before glLinkProgram to take effect in the link.
        glTransformFeedbackVaryings(program, GLsizei(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
    }
    glLinkProgram(program);
    // The stages are detached and deleted whether or not the link succeeded; a linked program
    // keeps working without its shader objects.
    glDetachShader(program, vs);
    if (gs) glDetachShader(program, gs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    if (gs) glDeleteShader(gs);
    glDeleteShader(fs);

    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {0};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        ReportError("Program link error: ", log);
        glDeleteProgram(program);
        return false;
    }
    // The program stored may differ from the one just linked when another caller inserted the same
    // identity first; that case deletes the new one.
    program_ = ProgramCacheInsert(identity, program);
    return true;
}

GLint FFGLShader::Location(const char* name)
{
    if (program_ == 0 || name == nullptr) return -1;
    for (const CachedLocation& c : locations_) {
        // Missing uniforms are cached with location -1 too, so a name the program lacks is asked
        // of the driver only once per object.
        if (c.name == name) return c.location;
    }
    GLint loc = glGetUniformLocation(program_, name);
    locations_.push_back(CachedLocation{name, loc});
    return loc;
}

void FFGLShader::Set(const char* name, float v)
{
    GLint loc = Location(name);
    // Location -1 (no program, null name or absent uniform) skips the GL call, which is how an
    // unknown name becomes a no-op.
    if (loc >= 0) glUniform1f(loc, v);
}

void FFGLShader::Set(const char* name, float x, float y)
{
    GLint loc = Location(name);
    if (loc >= 0) glUniform2f(loc, x, y);
}

void FFGLShader::Set(const char* name, float x, float y, float z)
{
    GLint loc = Location(name);
    if (loc >= 0) glUniform3f(loc, x, y, z);
}

void FFGLShader::Set(const char* name, float x, float y, float z, float w)
{
    GLint loc = Location(name);
    if (loc >= 0) glUniform4f(loc, x, y, z, w);
}

void FFGLShader::SetInt(const char* name, int v)
{
    GLint loc = Location(name);
    if (loc >= 0) glUniform1i(loc, v);
}

void FFGLShader::FreeGLResources()
{
    // Cached locations belong to the program being dropped and would be wrong for the next one.
    locations_.clear();
    if (program_ != 0) {
        // This gives back one reference only; the GL program is deleted when the last holder in
        // this context lets go.
        ProgramCacheRelease(program_);
        program_ = 0;
    }
}

}  // namespace ffglex
