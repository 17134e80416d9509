// Baselines.cpp: the benchmark's own programs, linked with the host library's LinkProgram.
#include "bench/Baselines.h"

#include "BenchGlslTexts.h"
#include "bench/BenchOptions.h"

namespace vexa::bench {

// Builds a fixed picture from the pixel position alone, so every run feeds the same input. Red
// steps by 7 per column and wraps at 256, green steps by 5 per row, and blue cycles with period 97
// along x + 3y. Alpha is always 1. For example, (40, 0) gives red (280 % 256) / 255 = 24 / 255.
host::Rgba TestPicture(int x, int y)
{
    return host::Rgba{float((x * 7) % 256) / 255.f, float((y * 5) % 256) / 255.f, float((x + 3 * y) % 97) / 96.f, 1.f};
}

// Each early return on a failed link keeps the objects made so far, and Release deletes them. The
// samplers are bound to unit 0 once here, to match the glActiveTexture(GL_TEXTURE0) in Draw.
bool Baselines::Create(bool withBaselines, std::string* error)
{
    // Every draw binds this vertex array with no attributes set up, because a core-profile context
    // needs a bound vertex array for glDrawArrays.
    glGenVertexArrays(1, &vao_);
    figure_ = host::LinkProgram(glsl::bench_quad_vert, glsl::bench_figure_frag, error);
    if (!figure_) return false;
    figureResolution_ = glGetUniformLocation(figure_, "resolution");
    figureTime_ = glGetUniformLocation(figure_, "t");
    if (!withBaselines) return true;
    copy_ = host::LinkProgram(glsl::bench_quad_vert, glsl::bench_copy_frag, error);
    if (!copy_) return false;
    voronoi_ = host::LinkProgram(glsl::bench_quad_vert, glsl::bench_voronoi_frag, error);
    if (!voronoi_) return false;
    // A uniform is set on the program in use, so each program is bound before its values are
    // fixed. cellSize never changes after this.
    glUseProgram(copy_);
    glUniform1i(glGetUniformLocation(copy_, "src"), 0);
    glUseProgram(voronoi_);
    glUniform1i(glGetUniformLocation(voronoi_, "src"), 0);
    glUniform1f(glGetUniformLocation(voronoi_, "cellSize"), kShardSize);
    voronoiResolution_ = glGetUniformLocation(voronoi_, "resolution");
    glUseProgram(0);
    return true;
}

// Each name is checked and then zeroed, so a second call deletes nothing.
void Baselines::Release()
{
    if (copy_) glDeleteProgram(copy_);
    if (voronoi_) glDeleteProgram(voronoi_);
    if (figure_) glDeleteProgram(figure_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    copy_ = voronoi_ = figure_ = vao_ = 0;
}

void Baselines::DrawCopy(const host::HostTarget& target, GLuint input) const
{
    Draw(copy_, target, input);
}

// The value stays in the program object, so setting it once keeps glUniform calls out of the timed
// draws.
void Baselines::SetVoronoiSize(int width, int height) const
{
    glUseProgram(voronoi_);
    glUniform2f(voronoiResolution_, float(width), float(height));
    glUseProgram(0);
}

void Baselines::DrawVoronoi(const host::HostTarget& target, GLuint input) const
{
    Draw(voronoi_, target, input);
}

// Draws a four-vertex strip over the whole target and unbinds what it bound. glFinish makes the
// call return only after the GPU has finished, so a timer around it measures the GPU work as well.
void Baselines::Draw(GLuint program, const host::HostTarget& target, GLuint input) const
{
    target.Bind();
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glFinish();
}

void Baselines::DrawFigure(const host::HostTarget& target, double seconds) const
{
    target.Bind();
    glUseProgram(figure_);
    // The size is read from the target on each call, so one program serves every output size.
    glUniform2f(figureResolution_, float(target.Width()), float(target.Height()));
    glUniform1f(figureTime_, float(seconds));
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glUseProgram(0);
    glFinish();
}

}  // namespace vexa::bench
