// Baselines.h: what the benchmark draws itself, in the same context as the plug-in's frames: the two baseline
// passes (copy, Voronoi edges) that the Glass frame is measured against, and the walking figure that is the
// glass+debris input. Their GLSL is in bench/glsl/, embedded at build time.
#pragma once
#include <string>

#include "ffgl/GL.h"
#include "host/lib/HostGl.h"

namespace vexa::bench {

// A colourful opaque picture with some structure, the input of every pass but glass+debris.
host::Rgba TestPicture(int x, int y);

class Baselines {
public:
    // Links the figure program and, `withBaselines`, the copy and Voronoi programs (GL context current).
    // False with `error` (the failing program's stage and driver log).
    bool Create(bool withBaselines, std::string* error);
    void Release();  // context current; safe to call twice

    // The output size the Voronoi pass draws at, set before its frames (outside the timed ones).
    void SetVoronoiSize(int width, int height) const;
    // One pass of the copy or Voronoi program over the whole of `target` with `input` on unit 0, finished on
    // the GL side.
    void DrawCopy(const host::HostTarget& target, GLuint input) const;
    void DrawVoronoi(const host::HostTarget& target, GLuint input) const;
    // The walking figure at `seconds` of host time over the whole of `target`, finished on the GL side.
    void DrawFigure(const host::HostTarget& target, double seconds) const;

private:
    void Draw(GLuint program, const host::HostTarget& target, GLuint input) const;

    GLuint copy_ = 0, voronoi_ = 0, figure_ = 0, vao_ = 0;
    GLint voronoiResolution_ = -1, figureResolution_ = -1, figureTime_ = -1;
};

}  // namespace vexa::bench
