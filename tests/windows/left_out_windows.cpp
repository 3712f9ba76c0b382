// The tests the Windows build leaves out, each reported as skipped with its reason, so a
// Windows run says what it did not check.
#include <gtest/gtest.h>

#include <string>

namespace {

struct LeftOut {
    const char* file;
    const char* reason;
};

class PosixOnly : public ::testing::TestWithParam<LeftOut> {};

TEST_P(PosixOnly, IsSkippedHere) {
    GTEST_SKIP() << GetParam().file << ": " << GetParam().reason;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, PosixOnly,
    ::testing::Values(
        LeftOut{"bare_x_fullscreen_test", "starts an X server of its own (Xvfb) with POSIX processes"},
        LeftOut{"display_loss_test", "needs an X server of its own and POSIX processes to take the display away"},
        LeftOut{"session_endings_test", "ends the program with POSIX signals (SIGHUP, SIGQUIT, SIGKILL)"},
        LeftOut{"file_safety_test", "POSIX symlinks, modes and processes; the Windows outputs have tests of their own"},
        LeftOut{"stop_signal_test", "POSIX signals; Windows' console events have tests of their own"},
        LeftOut{"settings_file_test_posix", "FIFOs, file modes, fork and POSIX signals; the settings' Windows side is in run_files_test"}),
    [](const ::testing::TestParamInfo<LeftOut>& info) { return std::string(info.param.file); });

}  // namespace
