// The platform services the diagnostics rely on: where the Documents folders are, and the test clock.
// Environment and files live in a fresh temporary folder per test; the user's real folders are never touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "tests/environment_guard.h"

namespace {

namespace fs = std::filesystem;

using EnvGuard = vexa::test::EnvironmentGuard;

fs::path MakeTempRoot(const char* tag)
{
    std::random_device random;
    fs::path root = fs::temp_directory_path() / (std::string("vexa_") + tag + "_" + std::to_string(random()));
    fs::create_directories(root);
    return root;
}

// XDG_DOCUMENTS_DIR, then the user-dirs.dirs entry, then $HOME/Documents. "$HOME" stands for the test's home.
struct DocumentsCase {
    const char* name;
    const char* xdgEnv;    // nullptr: unset
    const char* userDirs;  // contents of $XDG_CONFIG_HOME/user-dirs.dirs; nullptr: no file
    bool haveHome;
    bool expectFound;
    const char* expected;  // "$HOME" is replaced by the test's home folder
};

const DocumentsCase kDocumentsCases[] = {
    {"EnvAbsolute", "/srv/media/docs", nullptr, true, true, "/srv/media/docs"},
    {"EnvTrailingSlashDropped", "/srv/media/docs//", nullptr, true, true, "/srv/media/docs"},
    {"EnvHomePrefixExpanded", "$HOME/Papers", nullptr, true, true, "$HOME/Papers"},
    {"EnvBeatsFile", "/srv/env", "XDG_DOCUMENTS_DIR=\"/srv/file\"\n", true, true, "/srv/env"},
    {"EnvRelativeIgnored", "Docs", nullptr, true, true, "$HOME/Documents"},
    {"EnvEmptyIgnored", "", nullptr, true, true, "$HOME/Documents"},
    {"FileEntry", nullptr,
     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
     true, true, "$HOME/Dokumente"},
    {"FileEntryAbsolute", nullptr, "XDG_DOCUMENTS_DIR=\"/data/docs\"\r\n", true, true, "/data/docs"},
    {"FileEntryCommentedOut", nullptr, "#XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", true, true, "$HOME/Documents"},
    {"FileEntrySwitchedOff", nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", true, true, "$HOME/Documents"},
    {"NothingConfigured", nullptr, nullptr, true, true, "$HOME/Documents"},
    {"NoHomeNoXdg", nullptr, nullptr, false, false, ""},
    {"NoHomeButEnv", "/srv/docs", nullptr, false, true, "/srv/docs"},
};

class DocumentsFolderTest : public testing::TestWithParam<DocumentsCase> {};

std::string Expand(const std::string& text, const std::string& home)
{
    const std::string var = "$HOME";
    if (text.compare(0, var.size(), var) == 0) return home + text.substr(var.size());
    return text;
}

TEST_P(DocumentsFolderTest, FollowsXdgThenHome)
{
    const DocumentsCase& c = GetParam();
    const fs::path root = MakeTempRoot("docs");
    const std::string home = (root / "home").string();
    const fs::path config = root / "config";
    fs::create_directories(config);
    if (c.userDirs) std::ofstream(config / "user-dirs.dirs") << c.userDirs;

    EnvGuard env;
    env.Set("HOME", c.haveHome ? home.c_str() : nullptr);
    env.Set("XDG_CONFIG_HOME", config.string().c_str());
    env.Set("XDG_DOCUMENTS_DIR", c.xdgEnv ? Expand(c.xdgEnv, home).c_str() : nullptr);

    std::string folder = "untouched";
    EXPECT_EQ(platform::DocumentsFolder(folder), c.expectFound);
    if (c.expectFound) {
        EXPECT_EQ(folder, Expand(c.expected, home));
    }

    // The list starts with the same folder and always offers $HOME/Documents after it, duplicates kept.
    std::vector<std::string> expectedList;
    if (c.expectFound) expectedList.push_back(Expand(c.expected, home));
    if (c.haveHome) expectedList.push_back(home + "/Documents");
    EXPECT_EQ(platform::DocumentsFolders(), expectedList);

    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Platform, DocumentsFolderTest, testing::ValuesIn(kDocumentsCases),
                         [](const testing::TestParamInfo<DocumentsCase>& param) { return param.param.name; });

// Without a user-dirs file in XDG_CONFIG_HOME, the one in ~/.config is read.
TEST(Platform, UserDirsDefaultsToDotConfig)
{
    const fs::path root = MakeTempRoot("docs");
    const fs::path home = root / "home";
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Belge\"\n";

    EnvGuard env;
    env.Set("HOME", home.string().c_str());
    env.Set("XDG_CONFIG_HOME", nullptr);
    env.Set("XDG_DOCUMENTS_DIR", nullptr);

    std::string folder;
    ASSERT_TRUE(platform::DocumentsFolder(folder));
    EXPECT_EQ(folder, (home / "Belge").string());
    fs::remove_all(root);
}

// An empty value is "set"; removing a variable makes it unset again.
TEST(Platform, EnvironmentTellsEmptyFromUnset)
{
    EnvGuard env;
    env.Set("FX_PLATFORM_TEST_VALUE", "");
    std::string value = "x";
    EXPECT_TRUE(platform::GetEnv("FX_PLATFORM_TEST_VALUE", value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(platform::SetEnv("FX_PLATFORM_TEST_VALUE", nullptr));
    EXPECT_FALSE(platform::GetEnv("FX_PLATFORM_TEST_VALUE", value));
}

// The override replaces the clock exactly while it is on, and the real clock comes back after it.
TEST(Platform, MonotonicOverrideDrivesTheClock)
{
    const double before = platform::MonotonicSeconds();
    platform::SetMonotonicOverride(true, 12345.25);
    EXPECT_EQ(platform::MonotonicSeconds(), 12345.25);
    platform::SetMonotonicOverride(true, 7.5);  // may go back: it is only a test clock
    EXPECT_EQ(platform::MonotonicSeconds(), 7.5);
    platform::SetMonotonicOverride(false, 0.0);
    EXPECT_GE(platform::MonotonicSeconds(), before);
}

// Files named by UTF-8 paths open and are seen, folders count as existing, missing names do not.
TEST(Platform, Utf8PathsOpenAndExist)
{
    const fs::path root = MakeTempRoot("files");
    const std::string folder = (root / u8"Dokumente \u00e4\u00f6\u00fc").u8string();
    fs::create_directories(fs::u8path(folder));
    const std::string file = folder + platform::PathSeparator() + "perf.log";

    EXPECT_TRUE(platform::FileExistsUtf8(folder));
    EXPECT_FALSE(platform::FileExistsUtf8(file));
    std::FILE* f = platform::OpenFileUtf8(file, "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    std::fclose(f);
    EXPECT_TRUE(platform::FileExistsUtf8(file));
    EXPECT_EQ(platform::OpenFileUtf8(
                  folder + platform::PathSeparator() + "missing" + platform::PathSeparator() + "perf.log", "ab"),
              nullptr);
    fs::remove_all(root);
}

}  // namespace
