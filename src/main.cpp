#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/headless/headless.h"
#include "run/options.h"
#include "system/process_start.h"
#include "system/terminal.h"
#ifdef CAVEFLYER_HAVE_WINDOW
#include "frontend/window/window.h"
#endif

namespace {

int run(const std::vector<std::string>& args) {
    // The views borrow the strings in args, which outlive this call.
    const ParsedOptions parsed = parseOptions(std::vector<std::string_view>(args.begin(), args.end()));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "caveflyer: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(usageText("caveflyer").c_str(), stdout);
        return 0;
    }
    if (options.headless) return runHeadless(options);
#ifdef CAVEFLYER_HAVE_WINDOW
    return runWindow(options);
#else
    std::fprintf(stderr, "caveflyer: this build has no window frontend; run it with --headless (see --help)\n");
    return 1;
#endif
}

// What went to standard output must have arrived: a full disk or a closed pipe is a
// failure, reported as coreutils do.
int closeStandardOutput(int status) {
    const bool failedBefore = std::ferror(stdout) != 0;
    // Cleared so that a stale value from earlier work is not reported as the reason the flush
    // failed.
    errno = 0;
    const bool failedNow = std::fflush(stdout) != 0;
    const int error = errno;
    if (!failedBefore && !failedNow) return status;
    if (failedNow && error != 0)
        std::fprintf(stderr, "caveflyer: cannot write to standard output: %s\n", std::strerror(error));
    else
        std::fprintf(stderr, "caveflyer: cannot write to standard output\n");
    // A failure already reported keeps its own status: 2 stays 2, while 0 becomes 1.
    return status == 0 ? 1 : status;
}

// A window program started from the desktop has no standard error: why it failed is
// shown in a message box instead.
int toldThePlayer(int status) {
#ifdef CAVEFLYER_HAVE_WINDOW
    if (status != 0)
        if (const std::string text = keptStandardError(); !text.empty()) showFatalMessage(text);
#endif
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = startProcess(argc, argv);
    keepUnreadStandardError();
    return toldThePlayer(closeStandardOutput(run(args)));
}
