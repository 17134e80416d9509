// A program that does not compile fails the instantiate and leaves no GL object or cache entry behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ffgl/Dispatch.h"
#include "ffgl/PluginInfo.h"
#include "ffgl/ProgramCache.h"
#include "fx/FXBase.h"
#include "fx/gl/RenderTarget.h"
#include "tests/gl_context.h"

namespace {

// Asks for a pre pass but has no fxPre: its pre program cannot compile.
class NoPreFunction : public fx::FXBase {
public:
    NoPreFunction()
    {
        EnablePre(16, 16);
        SetupEffect("void main() { fragColor = srcPM( i_uv / maxUV ); }\n", false, 0, 0);
    }
};

// Writes `void main( void )`, so its own main stays beside the wrapper's: the main program cannot compile.
class OwnMainSignature : public fx::FXBase {
public:
    OwnMainSignature() { SetupEffect("void main( void ) { fragColor = vec4( 1.0 ); }\n", false, 0, 0); }
};

// Compiles fine.
class Fine : public fx::FXBase {
public:
    Fine() { SetupEffect("void main() { fragColor = srcPM( i_uv / maxUV ); }\n", false, 0, 0); }
};

// Live GL objects of the kinds an instance makes, among the first names.
int LiveGlObjects()
{
    // Each glIs call adds 1 for a live name of its kind, so a name alive as several kinds counts
    // once per kind. Only names 1 to 4096 are scanned; the before and after counts are compared,
    // never taken as totals.
    int n = 0;
    for (GLuint name = 1; name <= 4096; ++name) {
        n += glIsTexture(name) + glIsFramebuffer(name) + glIsRenderbuffer(name) + glIsBuffer(name) +
             glIsVertexArray(name) + glIsProgram(name) + glIsShader(name);
    }
    return n;
}

// Matches ffgl::FactoryFn. It only runs T's constructor and always reports FF_SUCCESS, so a
// program that fails to compile shows up only through the FF_INSTANTIATE_GL dispatch.
template <class T>
ffgl::FFResult Make(ffgl::CFFGLPlugin** instance)
{
    *instance = new T();
    return ffgl::FF_SUCCESS;
}

// name becomes the test name's suffix through the lambda at the end, and succeeds picks which set
// of checks runs.
struct Case {
    const char* name;
    ffgl::FactoryFn factory;
    bool succeeds;
};

class InitFailure : public vexa::test::GlTest, public ::testing::WithParamInterface<Case> {};

TEST_P(InitFailure, FailsCleanly)
{
    ffgl::CFFGLPluginInfo info(GetParam().factory, "TEST", "Test", 2, 1, 1, 0, ffgl::FF_EFFECT, "", "");
    // These four counts are compared again after either branch, so the succeeding case must also
    // give everything back once it is deinstantiated.
    const int programsBefore = ffglex::ProgramCacheSize();
    const int instancesBefore = ffgl::LiveInstanceCount();
    const int poolBefore = fx::SharedTargetPoolSize();
    const int glObjectsBefore = LiveGlObjects();
    ffgl::FFGLViewportStruct vp{0, 0, 32, 18};
    ffgl::FFMixed in;
    in.PointerValue = &vp;
    // Compile errors are printed to stdout, so stdout is captured around the dispatch.
    testing::internal::CaptureStdout();
    const ffgl::FFMixed r = ffgl::Dispatch(ffgl::FF_INSTANTIATE_GL, in, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (GetParam().succeeds) {
        ASSERT_NE(r.UIntValue, ffgl::FF_FAIL);
        EXPECT_TRUE(printed.empty()) << printed;
        EXPECT_GT(ffglex::ProgramCacheSize(), programsBefore);
        ffgl::FFMixed none;
        none.PointerValue = nullptr;
        // The instance handle returned in r.PointerValue goes in as the third argument so that
        // this instance is ended.
        EXPECT_EQ(ffgl::Dispatch(ffgl::FF_DEINSTANTIATE_GL, none, r.PointerValue).UIntValue, ffgl::FF_SUCCESS);
    } else {
        // On failure the pointer field carries FF_FAIL as a number, not an instance handle.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r.PointerValue), uintptr_t(ffgl::FF_FAIL));
        // rfind from position 0 returns 0 only when the output begins with the prefix.
        EXPECT_EQ(printed.rfind("Fragment Shader error: ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n') >= 1, true);
    }
    EXPECT_EQ(ffglex::ProgramCacheSize(), programsBefore);
    EXPECT_EQ(ffgl::LiveInstanceCount(), instancesBefore);
    EXPECT_EQ(fx::SharedTargetPoolSize(), poolBefore);
    EXPECT_EQ(LiveGlObjects(), glObjectsBefore);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Effects, InitFailure,
                         ::testing::Values(Case{"PreWithoutFxPre", Make<NoPreFunction>, false},
                                           Case{"OwnMainSignature", Make<OwnMainSignature>, false},
                                           Case{"Fine", Make<Fine>, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
