// Entry of the Windows test program.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/win/pass_times_child.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--pass-times-child") == 0) return RunPassTimesChild();
    // Cases of the shared test files that need Linux tools; their Windows counterparts live in this folder
    // (the export table is read from the PE file by pe_image_test.cpp). A --gtest_filter given on the command
    // line replaces this default.
    ::testing::GTEST_FLAG(filter) = "-PluginFromHost.ExportsExactlyTheTwoEntryPoints";
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
