// The kit's own check of the host contract (ffgl/HostContract.h): a state the plug-in leaks, or a host that
// breaks what the plug-in assumes, is reported by the dispatcher with what changed; a clean call says nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ffgl/Dispatch.h"
#include "ffgl/HostContract.h"
#include "ffgl/Plugin.h"
#include "ffgl/PluginInfo.h"
#include "host/lib/HostGl.h"
#include "tests/gl_context.h"

namespace {

// What the probe does to the GL state in its frame, before returning.
std::function<void()> g_leak;

// An effect whose Render draws its quad with the fixed grey shader and then runs g_leak, so each
// table row decides what GL state the plug-in hands back from the process call.
class LeakProbe : public ffglqs::Effect {
public:
    LeakProbe() { SetFragmentShader("void main() { fragColor = vec4( 0.5 ); }\n"); }
    ffgl::FFResult Render(ffgl::ProcessOpenGLStruct*) override
    {
        quad_.Draw();
        // The leak runs after the draw and before returning, so it is exactly what the
        // dispatcher's check sees on the way out; a null g_leak gives a clean frame.
        if (g_leak) g_leak();
        return ffgl::FF_SUCCESS;
    }
};

// The factory handed to CFFGLPluginInfo below; the dispatcher uses it to create the instance on
// FF_INSTANTIATE_GL.
ffgl::FFResult CreateLeakProbe(ffgl::CFFGLPlugin** instance)
{
    *instance = new LeakProbe();
    return ffgl::FF_SUCCESS;
}

// Packs a pointer into the FFMixed union; the const is cast away because the union's PointerValue
// field is a plain void*.
ffgl::FFMixed Pointer(const void* p)
{
    ffgl::FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

class HostContract : public vexa::test::GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        // Checks are switched on before the target is created, and the report taken right after is
        // discarded, so each test starts from an empty report.
        ffgl::SetHostContractChecks(true);
        ASSERT_TRUE(target_.Create(16, 16));
        ffgl::TakeHostContractReport();
    }
    void TearDown() override
    {
        ffgl::SetHostContractChecks(false);
        // Cleared here too, so a test that stops early cannot pass its leak on to the next test's
        // frames.
        g_leak = nullptr;
        target_.Release();
    }
    vexa::host::HostTarget target_;
};

// Each row: what the host does before the frame, what the plug-in leaks in it, and what the report must name.
TEST_F(HostContract, LeaksAndBrokenAssumptionsAreReported)
{
    GLuint texture = 0, hostProgram = 0;
    glGenTextures(1, &texture);
    hostProgram =
        vexa::host::LinkProgram("#version 410 core\nvoid main() { gl_Position = vec4( 0.0 ); }\n",
                                "#version 410 core\nout vec4 c;\nvoid main() { c = vec4( 1.0 ); }\n", nullptr);
    ASSERT_NE(hostProgram, 0u);
    struct Row {
        const char* name;
        std::function<void()> host, leak, hostAfter;
        const char* reported;  // "" when the call must pass the check
    };
    // Expected texts are matched as substrings; the texture row fixes only the part up to the
    // arrow, because the texture name that follows is generated at run time.
    const Row rows[] = {
        {"a clean frame", nullptr, nullptr, nullptr, ""},
        {"the host's program kept", [&] { glUseProgram(hostProgram); }, nullptr, [] { glUseProgram(0); }, ""},
        {"blending left on", nullptr, [] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); },
         "process (17) handed back blending: 0 -> 1"},
        {"a texture left on unit 3", nullptr,
         [&] {
             glActiveTexture(GL_TEXTURE3);
             glBindTexture(GL_TEXTURE_2D, texture);
             glActiveTexture(GL_TEXTURE0);
         },
         [] {
             glActiveTexture(GL_TEXTURE3);
             glBindTexture(GL_TEXTURE_2D, 0);
             glActiveTexture(GL_TEXTURE0);
         },
         "2D texture[unit 3]: 0 -> "},
        {"the viewport left changed", nullptr, [] { glViewport(0, 0, 1, 1); }, nullptr,
         "viewport: 0 0 16 16 -> 0 0 1 1"},
        {"a host that enters with the scissor test on", [] { glEnable(GL_SCISSOR_TEST); }, nullptr,
         [] { glDisable(GL_SCISSOR_TEST); }, "process (17) entered with the scissor test on"},
    };

    // Describes the probe as an effect and gives the dispatcher the factory it instantiates from.
    ffgl::CFFGLPluginInfo info(CreateLeakProbe, "LEAK", "Leak probe", 2, 1, 1, 0, ffgl::FF_EFFECT, "", "");
    target_.Bind();
    const ffgl::FFGLViewportStruct viewport = target_.Viewport();
    // Instantiated with the target's own viewport; the returned pointer is the instance id that
    // every later dispatch for this plug-in passes.
    void* const id = ffgl::Dispatch(ffgl::FF_INSTANTIATE_GL, Pointer(&viewport), nullptr).PointerValue;
    ASSERT_NE(id, nullptr);
    GLuint input = 0;
    glGenTextures(1, &input);
    glBindTexture(GL_TEXTURE_2D, input);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A 16 x 16 input whose hardware size equals its picture size, naming the texture just
    // allocated.
    ffgl::FFGLTextureStruct record{16, 16, 16, 16, input};
    ffgl::FFGLTextureStruct* inputs[1] = {&record};
    ffgl::ProcessOpenGLStruct frame{1, inputs, target_.Framebuffer()};
    // Drops whatever instantiation and set-up recorded, so the first row's report holds only its
    // own frame.
    ffgl::TakeHostContractReport();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row rebinds the target first, so the host state a row starts from is the same
        // whatever the previous row did.
        target_.Bind();
        if (row.host) row.host();
        g_leak = row.leak;
        // The process call must still succeed while leaking: the check reports through
        // TakeHostContractReport rather than failing the call.
        EXPECT_EQ(ffgl::Dispatch(ffgl::FF_PROCESS_OPENGL, Pointer(&frame), id).UIntValue, ffgl::FF_SUCCESS);
        g_leak = nullptr;
        // Undoes the row's host or leaked change after the report has been made, so it does not
        // carry into the next row.
        if (row.hostAfter) row.hostAfter();
        const std::string report = ffgl::TakeHostContractReport();
        // An empty expected text means the report itself must be empty, not merely free of some
        // phrase.
        if (*row.reported) {
            EXPECT_NE(report.find(row.reported), std::string::npos) << report;
        } else {
            EXPECT_EQ(report, "");
        }
    }
    target_.Bind();
    // Deinstantiation runs with the target bound like the frames, so its own clean-up is judged
    // against the same host state.
    EXPECT_EQ(ffgl::Dispatch(ffgl::FF_DEINSTANTIATE_GL, Pointer(nullptr), id).UIntValue, ffgl::FF_SUCCESS);
    EXPECT_EQ(ffgl::TakeHostContractReport(), "");  // the kit's own clean-up hands everything back
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &texture);
    glDeleteProgram(hostProgram);
}

}  // namespace
