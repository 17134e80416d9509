// pass_times_child.h: the child mode of the Windows test program, used by pass_times_stream_test.cpp.
#pragma once

// The command-line flag that makes the test program run as the child host instead of running tests.
#define kPassTimesChildFlag L"--pass-times-child"

// Renders 30 frames through the plug-in with the pass timing on, writes "rendered" to standard output and
// waits until standard input closes. Returns the process exit code.
int RunPassTimesChild();
