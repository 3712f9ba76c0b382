#include "system/process_start.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "system/windows/wide_text.h"

std::vector<std::string> startProcess(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
