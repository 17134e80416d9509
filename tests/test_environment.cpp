// test_environment.cpp: what every test of this program starts from, whatever the session running it has set.
// The diagnostics switches (FX_PERF, FX_PASS_TIMES, a perf_on marker in the user's Documents folder) would make
// GL queries and perf.log lines inside tests that count GL objects, on the real clock, and would write into the
// user's own folders. So the program runs with both variables unset, and with HOME and the XDG folders (hence
// every Documents folder the plug-in looks in) inside a private temporary folder. Tests that want a switch set
// it themselves. (Mesa finds its shader cache through the password database, not HOME, so it stays warm.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fx/diag/PassTimer.h"
#include "fx/diag/PerfLog.h"
#include "platform/Platform.h"
#include "tests/environment_guard.h"

namespace {

namespace fs = std::filesystem;

class PrivateSession : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vexa_tests_home_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a private folder from " << pattern;
        root_ = pattern;
        const fs::path home = root_ / "home";
        fs::create_directories(home / "Documents");
        fs::create_directories(root_ / "config");

        env_.Set("FX_PERF", nullptr);
        env_.Set("FX_PASS_TIMES", nullptr);
        env_.Set("HOME", home.string().c_str());
        env_.Set("XDG_CONFIG_HOME", (root_ / "config").string().c_str());
        env_.Set("XDG_DOCUMENTS_DIR", nullptr);

        // The core linked into this program read FX_PASS_TIMES when it was loaded, before this ran.
        fx::PassTimerReloadForTest();
        fx::PerfLogResetProcessStateForTest();
    }

    void TearDown() override
    {
        env_.Restore();
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

private:
    fs::path root_;
    vexa::test::EnvironmentGuard env_;
};

::testing::Environment* const kPrivateSession = ::testing::AddGlobalTestEnvironment(new PrivateSession);

}  // namespace
