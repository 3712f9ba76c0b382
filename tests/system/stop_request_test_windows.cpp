// Ctrl+C in the console a headless run shares with this test: the run ends at a frame
// boundary with its outputs written, says "interrupted", and exits with 130, as SIGINT
// ends it on POSIX. It needs a console that delivers the event (ctest gives it one
// through a terminal; Wine without one cannot).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

BOOL WINAPI ignoreHere(DWORD) { return TRUE; }

std::string contents(const fs::path& p) {
    std::ostringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
}

TEST(StopRequest, CtrlCEndsARunWithItsOutputsWritten) {
    // The event goes to every process on the console: this one lets it pass. Whether the
    // console delivers events at all shows in a first one, which only reaches this test.
    SetConsoleCtrlHandler(ignoreHere, TRUE);
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        GTEST_SKIP() << "no console that delivers Ctrl+C (error " << GetLastError() << ")";

    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    ASSERT_GT(n, 0u);
    const fs::path program = fs::path(std::wstring(self, n)).parent_path() / L"caveflyer.exe";
    const fs::path dir = fs::temp_directory_path() / ("caveflyer-stop-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    // Without a frame limit this script runs for about a week.
    std::ofstream(dir / "long.txt") << "seed 3\nat 0 mouse 330 60\nat 2147483647 key a\n";
    // A temporary of a run long gone: the run removes it as it probes its outputs, the
    // last thing it does before it starts to watch for Ctrl+C.
    const fs::path stale = dir / ".s.json.tmp-2147483644-Ab12Cd";
    std::ofstream(stale) << "part";
    std::wstring command = L"\"" + program.wstring() + L"\" --headless --script long.txt --dump-state s.json";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.wstring().c_str(),
                               &start, &child));
    bool probed = false;
    for (int i = 0; i < 1200 && !probed; ++i, Sleep(50)) probed = !fs::exists(stale);
    Sleep(1000);  // the few steps from the probe to the run loop
    const bool sent = probed && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    DWORD code = 0;
    if (sent && WaitForSingleObject(child.hProcess, 120'000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(child.hProcess, &code);
    } else {
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    const std::string dump = contents(dir / "s.json");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    ASSERT_TRUE(probed) << "the run never probed its outputs";
    ASSERT_TRUE(sent);
    EXPECT_EQ(code, 130u);
    EXPECT_NE(dump.find("\"exit\": \"interrupted\""), std::string::npos) << dump.substr(0, 200);
}

}  // namespace
