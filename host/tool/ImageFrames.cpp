// ImageFrames.cpp: the tools' surfaces, frames and read-back on a host session.
#include "host/tool/ImageFrames.h"

#include <cstdio>

namespace vexa::tool {

// This is the same setup as HostSession's own surfaces: 0 means the picture size, and magenta lies
// outside. The target is made first; when it fails, the input is never attempted, and when the
// input fails, the target stays made.
bool CreateSurfaces(host::HostSession& session, int width, int height, int textureWidth, int textureHeight,
                    std::string* error)
{
    host::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.hardwareWidth = textureWidth > 0 ? textureWidth : width;
    desc.hardwareHeight = textureHeight > 0 ? textureHeight : height;
    desc.internalFormat = GL_RGBA8;
    desc.outside = host::Rgba{1.f, 0.f, 1.f, 1.f};
    return session.CreateTarget(width, height, error) && session.CreateInput(desc, nullptr, error);
}

// The sizes are checked against the session's target before the upload.
bool ProcessImage(host::HostSession& session, const host::FrameCall& call, const Image& input, std::string* error)
{
    const host::HostTarget& target = session.Target();
    if (!session.Instantiated() || input.width != target.Width() || input.height != target.Height()) {
        *error = "internal: frame size does not match the instance";
        return false;
    }
    session.Input().UploadRgba8(input.rgba.data());
    // A copy with clearTarget forced on, so every frame starts from a cleared target; the caller's
    // call is unchanged.
    host::FrameCall cleared = call;
    cleared.clearTarget = true;
    if (session.Frame(cleared) != ffgl::FF_SUCCESS) {
        char when[64];
        std::snprintf(when, sizeof when, "%.3f", call.hostSeconds);
        *error = "the plug-in '" + session.PluginName() + "' failed to process the frame at host time " + when + " s";
        return false;
    }
    return true;
}

void ReadOutput(const host::HostSession& session, Image* output)
{
    // Sized from the target, so `output` always matches what was rendered.
    output->width = session.Target().Width();
    output->height = session.Target().Height();
    output->rgba = session.Target().ReadPixelsRgba8();
}

}  // namespace vexa::tool
