// Ctrl+Break sent to a headless run, as a console does: it ends at a frame boundary with
// its outputs written, says "interrupted", and exits with 130, as SIGINT ends it on POSIX.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

BOOL WINAPI ignoreHere(DWORD) { return TRUE; }

TEST(StopRequest, CtrlBreakEndsARunWithItsOutputsWritten) {
    // Whether this console delivers events at all (Wine without a console does not): a
    // Ctrl+Break to this test's own group, which it ignores.
    SetConsoleCtrlHandler(ignoreHere, TRUE);
    const bool consoleEvents = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
    const DWORD why = GetLastError();
    if (!consoleEvents) GTEST_SKIP() << "no console to send Ctrl+Break through (error " << why << ")";
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
    ASSERT_GT(n, 0u);
    const fs::path program = fs::path(std::wstring(self, n)).parent_path() / L"caveflyer.exe";
    const fs::path dir = fs::temp_directory_path() / ("caveflyer-stop-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir);
    std::ofstream(dir / "long.txt") << "seed 3\nat 0 mouse 330 60\nat 2147483647 key a\n";
    std::wstring command = L"\"" + program.wstring() + L"\" --headless --script long.txt --dump-state s.json";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION child{};
    // A group of its own, so the event reaches the run and not this test.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                               dir.wstring().c_str(), &start, &child));
    // Past start-up once it has spent a second of its own time playing.
    for (int i = 0; i < 600; ++i) {
        FILETIME created, ended, kernel, user;
        GetProcessTimes(child.hProcess, &created, &ended, &kernel, &user);
        if ((ULARGE_INTEGER{{user.dwLowDateTime, user.dwHighDateTime}}).QuadPart > 10'000'000) break;
        Sleep(100);
    }
    const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId);
    DWORD code = 0;
    if (sent && WaitForSingleObject(child.hProcess, 120'000) == WAIT_OBJECT_0) GetExitCodeProcess(child.hProcess, &code);
    else TerminateProcess(child.hProcess, 9), WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::ostringstream dump;
    dump << std::ifstream(dir / "s.json").rdbuf();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    ASSERT_TRUE(sent);
    EXPECT_EQ(code, 130u);
    EXPECT_NE(dump.str().find("\"exit\": \"interrupted\""), std::string::npos) << dump.str().substr(0, 200);
}

}  // namespace
