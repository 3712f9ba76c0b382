#include "system/process_start.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/windows/wide_text.h"

namespace {

// The program's words are UTF-8, and a console shows bytes in its own code page (437 or
// 850, say), where "é" reads "├⌐". The C library's printf also hands a console one byte at
// a time, so even a console set to UTF-8 may see half a character. Where standard output
// or error is a console, what the program writes there goes through a pipe instead, to a
// thread that gives the console whole characters as wide text; the console's own code page
// is never changed.
HANDLE console = INVALID_HANDLE_VALUE;
HANDLE pipeIn = INVALID_HANDLE_VALUE;
HANDLE relay = nullptr;

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode);
}

DWORD WINAPI relayToConsole(void*) {
    char bytes[4096 + 4];
    size_t kept = 0;  // the start of a character whose last bytes are still to come
    std::wstring text;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(pipeIn, bytes + kept, 4096, &got, nullptr) || got == 0) break;
        size_t end = kept + got;
        size_t whole = end;
        // Back over at most three continuation bytes to a lead byte whose character is cut.
        for (size_t back = 1; back <= 4 && back <= end; ++back) {
            const unsigned char c = static_cast<unsigned char>(bytes[end - back]);
            if ((c & 0xc0) == 0x80) continue;
            const size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
            if (length > back) whole = end - back;
            break;
        }
        // Bytes that are no UTF-8 at all (none of ours) show as U+FFFD.
        text.resize(whole);
        text.resize(static_cast<size_t>(
            whole == 0 ? 0 : MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(whole), text.data(), static_cast<int>(whole))));
        DWORD written = 0;
        if (!text.empty()) WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        kept = end - whole;
        std::memmove(bytes, bytes + whole, kept);
    }
    return 0;
}

void relayConsoleOutput() {
    // Copies, since moving the C library's descriptors onto the pipe closes the originals.
    const auto copy = [](DWORD which) {
        HANDLE h = GetStdHandle(which), copied = INVALID_HANDLE_VALUE;
        if (h == INVALID_HANDLE_VALUE || h == nullptr ||
            !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copied, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return h;
        return copied;
    };
    const bool outIsConsole = isConsole(GetStdHandle(STD_OUTPUT_HANDLE));
    const bool errIsConsole = isConsole(GetStdHandle(STD_ERROR_HANDLE));
    if (!outIsConsole && !errIsConsole) return;
    const HANDLE out = copy(STD_OUTPUT_HANDLE), err = copy(STD_ERROR_HANDLE);
    HANDLE pipeOut = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&pipeIn, &pipeOut, nullptr, 0)) return;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(pipeOut), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(pipeIn);
        CloseHandle(pipeOut);
        return;
    }
    console = errIsConsole ? err : out;
    relay = CreateThread(nullptr, 0, relayToConsole, nullptr, 0, nullptr);
    if (!relay) {
        _close(fd);
        CloseHandle(pipeIn);
        return;
    }
    // Both streams into one pipe keep their order; the system's own handles stay the
    // console's, for the colour check and for an output named CON or /dev/stdout.
    std::fflush(stdout);
    std::fflush(stderr);
    if (outIsConsole) _dup2(fd, _fileno(stdout));
    if (errIsConsole) _dup2(fd, _fileno(stderr));
    _close(fd);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    SetStdHandle(STD_ERROR_HANDLE, err);
    std::atexit([] {
        // Everything written is shown before the process ends.
        std::fflush(stdout);
        std::fflush(stderr);
        _close(_fileno(stdout));
        _close(_fileno(stderr));
        WaitForSingleObject(relay, 5000);
    });
}

}  // namespace

std::vector<std::string> startProcess(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    relayConsoleOutput();
    // The wide command line, not argv: argv is in the ANSI code page, which cannot hold
    // every name.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(wide_text::utf8(wide[i]));
    LocalFree(wide);
    return args;
}
