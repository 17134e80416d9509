// ImageFrames.h: what the two tools (vexahost, vexaview) do with a host session around 8-bit pictures: their
// surfaces, one frame from an Image, and the output read back into one.
#pragma once
#include <string>

#include "host/lib/HostSession.h"
#include "host/tool/Image.h"

namespace vexa::tool {

// A width x height host framebuffer and an RGBA8 input texture of textureWidth x textureHeight (0 = the
// picture size) with the picture in its lower-left corner and loud magenta beyond it, which shows any read
// outside the picture. Call before Instantiate(); ResizeSurfaces() keeps the format and the magenta.
bool CreateSurfaces(host::HostSession& session, int width, int height, int textureWidth, int textureHeight,
                    std::string* error);

// Uploads `input` (premultiplied, the target's size, rows bottom first) and runs one host frame with the target
// cleared first: time, beat, process. False with `error` when the sizes differ or the plug-in fails the frame.
bool ProcessImage(host::HostSession& session, const host::FrameCall& call, const Image& input, std::string* error);

// The last frame's output: premultiplied, rows bottom first.
void ReadOutput(const host::HostSession& session, Image* output);

}  // namespace vexa::tool
