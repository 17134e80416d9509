// Pass timing: off unless FX_PASS_TIMES was set when the library was loaded (re-read here through the test
// hook), one GL_TIME_ELAPSED query active at a time, and the "passes ms:" line every 30 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "fx/diag/PassTimer.h"
#include "host/lib/HeadlessGl.h"
#include "platform/Platform.h"
#include "tests/environment_guard.h"

namespace {

const char* const kSectionNames[] = {"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"};

// Splits a "passes ms:" line into its eight values; empty when the line is not in the exact format.
std::vector<std::string> SectionValues(const std::string& line)
{
    std::string pattern = "^passes ms:";
    for (const char* name : kSectionNames) pattern += std::string(" ") + name + R"( (\d+\.\d{3}))";
    pattern += "\n$";
    std::smatch match;
    if (!std::regex_match(line, match, std::regex(pattern))) return {};
    std::vector<std::string> values;
    for (size_t i = 1; i < match.size(); ++i) values.push_back(match[i].str());
    return values;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line + "\n");
    return lines;
}

GLint ActiveTimeQuery()
{
    GLint name = -1;
    glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &name);
    return name;
}

class PassTimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(gl_.Create(&error)) << error;
        glGenQueries(1, &probe_);  // names come in order in a fresh context
        fx::PassTimerSetCaptureForTest(&captured_);
        // A small target for the sections' work: the context has no default framebuffer.
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 36, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    }

    void TearDown() override
    {
        if (gl_.Created()) {
            gl_.MakeCurrent();
            fx::PassTimerRelease();
            glDeleteQueries(1, &probe_);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo_);
            glDeleteTextures(1, &texture_);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        gl_.Destroy();
        env_.Restore();
        fx::PassTimerReloadForTest();
        fx::PassTimerSetCaptureForTest(nullptr);
    }

    // As if the library were loaded with FX_PASS_TIMES set to `value` (nullptr: unset).
    void LoadWith(const char* value)
    {
        env_.Set("FX_PASS_TIMES", value);
        if (HasFatalFailure()) return;
        fx::PassTimerReloadForTest();
    }

    // One frame in which the listed sections begin, each with a small clear as its work.
    void Frame(const std::vector<int>& sections)
    {
        for (int k : sections) {
            fx::PassTimerBegin(k);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        fx::PassTimerFrameEnd();
    }

    GLuint TakeName()
    {
        GLuint name = 0;
        glGenQueries(1, &name);
        glDeleteQueries(1, &name);
        return name;
    }

    vexa::host::HeadlessGl gl_;
    GLuint probe_ = 0;
    GLuint texture_ = 0, fbo_ = 0;
    std::string captured_;
    vexa::test::EnvironmentGuard env_;
};

const std::vector<int> kAllSections = {0, 1, 2, 3, 4, 5, 6, 7};

// Unset at load: no query runs, none is made, nothing is printed; setting it later changes nothing.
TEST_F(PassTimerTest, UnsetMakesNothingAndPrintsNothing)
{
    LoadWith(nullptr);
    EXPECT_FALSE(fx::PassTimerEnabled());
    for (int frame = 0; frame < 30; ++frame) {
        for (int k : kAllSections) {
            fx::PassTimerBegin(k);
            EXPECT_EQ(ActiveTimeQuery(), 0);
        }
        fx::PassTimerFrameEnd();
    }
    env_.Set("FX_PASS_TIMES", "1");  // too late: read at load only
    for (int frame = 0; frame < 60; ++frame) Frame(kAllSections);
    EXPECT_FALSE(fx::PassTimerEnabled());
    EXPECT_EQ(captured_, "");
    EXPECT_EQ(TakeName(), probe_ + 1) << "a query name was generated while timing was off";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each section's query replaces the previous one, so exactly one runs at any time, and the frame end leaves
// none running. Beginning a second query while one runs would raise GL_INVALID_OPERATION.
TEST_F(PassTimerTest, OneSectionActiveAtATime)
{
    LoadWith("");  // an empty value counts as set
    ASSERT_TRUE(fx::PassTimerEnabled());
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<GLint> names;
        for (int k : kAllSections) {
            fx::PassTimerBegin(k);
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "section " << k;
            const GLint active = ActiveTimeQuery();
            EXPECT_NE(active, 0) << "section " << k;
            for (GLint earlier : names) EXPECT_NE(active, earlier) << "section " << k << " reuses a query";
            names.push_back(active);
        }
        fx::PassTimerFrameEnd();
        EXPECT_EQ(ActiveTimeQuery(), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The first line comes after exactly 30 frames, then one per 30 frames, each in the exact format. Sections
// that did not run in the 30 frames print 0.000, since the sums start again after each line.
TEST_F(PassTimerTest, LineEveryThirtyFrames)
{
    LoadWith("1");
    struct Batch {
        std::vector<int> sections;  // begun in every frame of the batch
    };
    const Batch batches[] = {{{0, 1, 2, 3, 4, 5, 6, 7}}, {{0, 1, 3, 5}}, {{5, 7}}};
    for (size_t b = 0; b < std::size(batches); ++b) {
        for (int frame = 0; frame < 29; ++frame) Frame(batches[b].sections);
        EXPECT_EQ(Lines(captured_).size(), b) << "line before the 30th frame of batch " << b;
        Frame(batches[b].sections);
        const std::vector<std::string> lines = Lines(captured_);
        ASSERT_EQ(lines.size(), b + 1) << "no line after the 30th frame of batch " << b;
        const std::vector<std::string> values = SectionValues(lines[b]);
        ASSERT_EQ(values.size(), 8u) << "not in the exact format: " << lines[b];
        for (int k = 0; k < 8; ++k) {
            const bool ran =
                std::find(batches[b].sections.begin(), batches[b].sections.end(), k) != batches[b].sections.end();
            if (!ran) {
                EXPECT_EQ(values[k], "0.000") << "batch " << b << ", " << kSectionNames[k];
            }
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Query objects belong to one context. Two contexts rendering in turn each get their own queries, and both
// count towards the same frame count.
TEST_F(PassTimerTest, EachContextUsesItsOwnQueries)
{
    LoadWith("1");
    vexa::host::HeadlessGl other;
    std::string error;
    ASSERT_TRUE(other.Create(&error)) << error;
    for (int frame = 0; frame < 30; ++frame) {
        vexa::host::HeadlessGl& gl = (frame % 2) ? other : gl_;
        ASSERT_TRUE(gl.MakeCurrent());
        for (int k : kAllSections) {
            fx::PassTimerBegin(k);
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << frame << ", section " << k;
        }
        fx::PassTimerFrameEnd();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << frame;
    }
    EXPECT_EQ(Lines(captured_).size(), 1u);

    // Release in the other context frees only its queries; the first context keeps timing.
    ASSERT_TRUE(other.MakeCurrent());
    fx::PassTimerRelease();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    other.Destroy();
    ASSERT_TRUE(gl_.MakeCurrent());
    for (int frame = 0; frame < 30; ++frame) Frame(kAllSections);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(Lines(captured_).size(), 2u);
}

// Query names live in one context and can only be deleted there. With more contexts than were ever expected
// (six here), each one rendering in turn keeps exactly its own eight queries, round after round, and its
// clean-up leaves none behind.
TEST_F(PassTimerTest, ManyContextsInTurnKeepEightQueriesEachAndReleaseThemAll)
{
    LoadWith("1");
    constexpr int kOthers = 5;
    std::vector<std::unique_ptr<vexa::host::HeadlessGl>> others;
    for (int i = 0; i < kOthers; ++i) {
        others.push_back(std::make_unique<vexa::host::HeadlessGl>());
        std::string error;
        ASSERT_TRUE(others.back()->Create(&error)) << error;
    }
    std::vector<vexa::host::HeadlessGl*> contexts{&gl_};
    for (auto& o : others) contexts.push_back(o.get());
    // Query objects in the current context among the first names (a fresh context hands names out in order).
    auto liveQueries = [] {
        int n = 0;
        for (GLuint name = 1; name <= 512; ++name) n += glIsQuery(name) ? 1 : 0;
        return n;
    };
    for (int round = 0; round < 4; ++round) {
        for (size_t c = 0; c < contexts.size(); ++c) {
            ASSERT_TRUE(contexts[c]->MakeCurrent());
            for (int k : kAllSections) fx::PassTimerBegin(k);
            fx::PassTimerFrameEnd();
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "round " << round << ", context " << c;
        }
    }
    for (size_t c = 0; c < contexts.size(); ++c) {
        ASSERT_TRUE(contexts[c]->MakeCurrent());
        EXPECT_EQ(liveQueries(), 8) << "context " << c;
        fx::PassTimerRelease();
        EXPECT_EQ(liveQueries(), 0) << "context " << c << " after its clean-up";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    for (auto& o : others) o->Destroy();
    ASSERT_TRUE(gl_.MakeCurrent());
}

}  // namespace
