// Beat info (code 38) written from a host's audio thread every millisecond while the render thread runs frames
// (code 17) of the same instance, through the kit's dispatcher: no data race for ThreadSanitizer to report, and
// every frame reads one pair the host wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ffgl/Dispatch.h"
#include "ffgl/GL.h"
#include "ffgl/Plugin.h"
#include "ffgl/PluginInfo.h"
#include "host/lib/HeadlessGl.h"

namespace {

// Draws the beat it was given and keeps the pair each frame read.
class BeatProbe : public ffglqs::Effect {
public:
    // Each frame draws the beat it was given as colour: bpm / 256 in red and the bar phase in
    // green.
    BeatProbe() { SetFragmentShader("void main() { fragColor = vec4( bpm / 256.0, phase, 0.0, 1.0 ); }\n"); }
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct*) override
    {
        quad_.Draw();
        // The pair is read on the render thread right after the draw; the test compares the two
        // halves after the audio thread has been joined.
        read.emplace_back(Bpm(), BarPhase());
        return ffgl::FF_SUCCESS;
    }
    std::vector<std::pair<float, float>> read;
};

// The factory handed to the plug-in info below, so FF_INSTANTIATE_GL through the dispatcher
// creates a BeatProbe.
ffgl::FFResult CreateProbe(ffgl::CFFGLPlugin** instance)
{
    *instance = new BeatProbe();
    return ffgl::FF_SUCCESS;
}

const ffgl::CFFGLPluginInfo g_info(CreateProbe, "TSAN", "Beat probe", 2, 1, 1, 0, ffgl::FF_EFFECT, "", "");

// Packs an input pointer into the FFMixed union the dispatcher takes; the union holds a non-const
// pointer, hence the cast.
ffgl::FFMixed Pointer(const void* p)
{
    ffgl::FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

uint32_t Call(uint32_t code, const void* input, void* instance)
{
    return ffgl::Dispatch(code, Pointer(input), instance).UIntValue;
}

TEST(BeatThread, AudioThreadWritesWhileFramesRender)
{
    vexa::host::HeadlessGl gl;
    std::string error;
    ASSERT_TRUE(gl.Create(&error)) << error;
    // A 16x16 texture serves as the frame's input, and a framebuffer with it attached is where the
    // frame draws.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, 16, 16);

    ASSERT_EQ(Call(ffgl::FF_INITIALISE_V2, nullptr, nullptr), ffgl::FF_SUCCESS);
    const ffgl::FFGLViewportStruct viewport{0, 0, 16, 16};
    void* const id = ffgl::Dispatch(ffgl::FF_INSTANTIATE_GL, Pointer(&viewport), nullptr).PointerValue;
    ASSERT_NE(id, nullptr);
    // A pair that meets the check at the end, (60 - 60) / 100 = 0, so a frame that runs before the
    // first audio write still passes.
    const ffgl::SetBeatinfoStruct first{60.f, 0.f};
    ASSERT_EQ(Call(ffgl::FF_SET_BEATINFO, &first, id), ffgl::FF_SUCCESS);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        // k runs 1 to 99 and wraps to 0; each write ties the phase to the tempo, e.g. k = 37 sends
        // 97 and 0.37, so a frame that mixed two writes would fail the check below.
        for (int k = 1; !stop; k = (k + 1) % 100) {
            const ffgl::SetBeatinfoStruct beat{60.f + float(k), float(k) / 100.f};
            Call(ffgl::FF_SET_BEATINFO, &beat, id);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ffgl::FFGLTextureStruct input{16, 16, 16, 16, texture};
    ffgl::FFGLTextureStruct* inputs[1] = {&input};
    ffgl::ProcessOpenGLStruct frame{1, inputs, framebuffer};
    for (int i = 0; i < 60; ++i) {
        const double time = 10.0 + i / 60.0;
        EXPECT_EQ(Call(ffgl::FF_SET_TIME, &time, id), ffgl::FF_SUCCESS);
        EXPECT_EQ(Call(ffgl::FF_PROCESS_OPENGL, &frame, id), ffgl::FF_SUCCESS) << "frame " << i;
    }
    stop = true;
    audio.join();

    // The instance handle is the plug-in object itself, cast back here to reach what its frames
    // recorded.
    const auto& read = static_cast<BeatProbe*>(static_cast<ffgl::CFFGLPlugin*>(id))->read;
    ASSERT_EQ(read.size(), 60u);
    // The subtraction is exact in float, so 97 gives 37 / 100, the same float the audio thread
    // sent.
    for (const auto& pair : read) EXPECT_EQ(pair.second, (pair.first - 60.f) / 100.f) << pair.first;
    EXPECT_EQ(Call(ffgl::FF_DEINSTANTIATE_GL, nullptr, id), ffgl::FF_SUCCESS);
    EXPECT_EQ(Call(ffgl::FF_DEINITIALISE, nullptr, nullptr), ffgl::FF_SUCCESS);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

}  // namespace
