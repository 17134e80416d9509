// Shader.h: the kit's shader object. Compiles and links a vertex (+ optional geometry) and fragment text
// through the process-wide program cache, and sets uniforms with locations cached per object.
#pragma once
#include <string>
#include <vector>

#include "ffgl/GL.h"

namespace ffglex {

class FFGLShader {
public:
    FFGLShader() = default;
    ~FFGLShader();
    FFGLShader(const FFGLShader&) = delete;
    FFGLShader& operator=(const FFGLShader&) = delete;

    // Releases any previous program, then shares a cached program with identical texts in this GL context
    // or compiles and links a new one. On failure writes the one-line error ("Vertex Shader error: ",
    // "Geometry Shader error: ", "Fragment Shader error: " or "Program link error: " plus the driver log) to
    // the debugger output and standard output, and returns false with nothing held.
    bool Compile(const std::string& vertexSource, const std::string& fragmentSource);
    bool Compile(const std::string& vertexSource, const std::string& geometrySource, const std::string& fragmentSource,
                 const std::vector<std::string>& feedbackVaryings = {});

    bool IsReady() const { return program_ != 0; }
    GLuint GetGLID() const { return program_; }

    // Location of a uniform, looked up once per object and name; -1 when the program lacks it.
    GLint Location(const char* name);

    // Uniform setters by name; the program must be bound. A name the program lacks is a no-op.
    void Set(const char* name, float v);
    void Set(const char* name, float x, float y);
    void Set(const char* name, float x, float y, float z);
    void Set(const char* name, float x, float y, float z, float w);
    void SetInt(const char* name, int v);

    // Drops this object's reference on its program; the last reference deletes it. Context current.
    void FreeGLResources();

private:
    struct CachedLocation {
        std::string name;
        GLint location;
    };
    GLuint program_ = 0;
    std::vector<CachedLocation> locations_;
};

}  // namespace ffglex
