// Rig.cpp: the benchmark's host session and its rigs.
#include "bench/Rig.h"

namespace vexa::bench {

// The context is created first, so glGetString and the program links run in it. `renderer` stays
// empty when the driver returns null. The && stops at the first failure.
bool BenchHost::Create(bool withBaselines, const std::string& plugin, std::string* error)
{
    if (!session.CreateContext(error)) return false;
    if (const GLubyte* r = glGetString(GL_RENDERER)) renderer = reinterpret_cast<const char*>(r);
    return session.Open(plugin, false, error) && programs.Create(withBaselines, error);
}

void BenchHost::Release()
{
    // Deleting GL objects needs the context current, so the programs are deleted only when
    // MakeCurrent succeeds. The session is closed either way.
    if (session.MakeCurrent()) programs.Release();
    session.Close();
}

bool SizeRig::Create(const BenchHost& host, int w, int h, const GlassSettings* glass, std::string* error)
{
    // Only a pointer is kept, so the host must outlive the rig. The session shares the host's
    // context, which lets the host's programs draw into this rig's targets.
    host_ = &host;
    if (!session_.OpenShared(host.session, error) || !session_.CreateTarget(w, h, error)) return false;
    if (glass && glass->withDebris) {
        // A host framebuffer's texture doubles as the input texture the figure is drawn into.
        if (!figureTarget_.Create(w, h, error)) return false;
        figure_ = true;
        session_.UseInputTexture(
            ffgl::FFGLTextureStruct{uint32_t(w), uint32_t(h), uint32_t(w), uint32_t(h), figureTarget_.Texture()});
    } else {
        host::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.internalFormat = GL_RGBA8;
        const std::vector<float> rgba = host::MakeRgba(w, h, TestPicture);
        if (!session_.CreateInput(desc, rgba.data(), error)) return false;
    }
    if (!glass) return true;
    if (!session_.Instantiate(error)) return false;
    // Parameters by name, as the host shows them.
    bool ok = true;
    if (!glass->autoLoop)
        ok = session_.Set("Mode=Manual", error) && session_.SetByName("Progress", glass->progress, error);
    // Auto mode forces the sweep off, so GlassFrame never overrides Progress in Auto.
    loopSweep_ = glass->autoLoop ? 0 : glass->loopSweep;
    if (glass->debris) ok = ok && session_.SetByName("Debris", *glass->debris, error);
    // Comes after the optional Debris setting, so for this instance debrisAmount is the value that
    // stays.
    if (glass->withDebris) {
        ok = ok && session_.Set("Scope=Person", error) && session_.Set("Material=Solid", error) &&
             session_.SetByName("Debris", glass->debrisAmount, error);
    }
    if (!ok) *error = "cannot set the Glass parameters: " + *error;
    return ok;
}

void SizeRig::PrepareInput()
{
    // The figure is drawn one step ahead because GlassFrame adds the same step before calling
    // Frame. Starting from 0, both the figure and the frame use 1/60 s.
    if (figure_) host_->programs.DrawFigure(figureTarget_, hostSeconds_ + kHostFrameSeconds);
}

bool SizeRig::GlassFrame()
{
    if (loopSweep_ > 0 && sweeping_) {
        // Puts each phase at the centre of its slice of the loop. With 4 phases, frames get 0.125,
        // 0.375, 0.625, 0.875 and then start again at 0.125.
        const float progress = (float(sweepFrame_ % loopSweep_) + 0.5f) / float(loopSweep_);
        ++sweepFrame_;
        std::string error;
        if (!session_.SetByName("Progress", progress, &error)) return false;
    }
    hostSeconds_ += kHostFrameSeconds;
    host::FrameCall call;
    call.hostSeconds = hostSeconds_;
    const uint32_t result = session_.Frame(call);
    glFinish();
    return result == ffgl::FF_SUCCESS;
}

void SizeRig::BeginSweep()
{
    // The timed frames start at the first phase. Frames before this keep the Progress set in
    // Create.
    sweeping_ = true;
    sweepFrame_ = 0;
}

void SizeRig::CopyFrame()
{
    host_->programs.DrawCopy(session_.Target(), session_.Input().Id());
}

void SizeRig::VoronoiFrame()
{
    host_->programs.DrawVoronoi(session_.Target(), session_.Input().Id());
}

void SizeRig::Release()
{
    session_.Close();
    // The figure target is released after the session that reads it as input.
    figureTarget_.Release();
}

}  // namespace vexa::bench
