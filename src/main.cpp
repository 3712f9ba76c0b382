#include <cstdio>

#include "frontend/headless/headless.h"
#include "run/options.h"
#ifdef CAVEFLYER_HAVE_WINDOW
#include "frontend/window/window.h"
#endif

int main(int argc, char** argv) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "caveflyer";
    const ParsedOptions parsed = parseOptions(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "caveflyer: %s (see --help)\n", parsed.error.c_str());
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(usageText(program).c_str(), stdout);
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
