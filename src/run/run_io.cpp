#include "run/run_io.h"

#include <cstdio>
#include <vector>

#include "formats/dumps.h"
#include "formats/number_text.h"
#include "system/output_file.h"
#include "formats/png.h"

FrontendInputs loadFrontendInputs(const Options& options) {
    FrontendInputs inputs;
    // The options only caught one spelling of a file; links and hard links show here.
    const std::vector<RunFile> files = runFiles(options);
    std::vector<std::optional<FileIdentity>> identities;
    for (const RunFile& f : files) identities.push_back(fileIdentity(*f.path));
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (identities[i] && identities[i] == identities[j]) {
                inputs.error = sameFileMessage(files[i], files[j]);
                inputs.status = 2;
                return inputs;
            }

    const std::string& scriptPath = !options.replayPath.empty() ? options.replayPath : options.scriptPath;
    if (!scriptPath.empty()) {
        std::string text;
        if (const std::string why = readWholeFile(scriptPath, text); !why.empty()) {
            inputs.error = escaped(scriptPath) + ": cannot read: " + why;
            inputs.status = 2;
            return inputs;
        }
        ParsedScript parsed = parseScript(text, scriptPath);
        if (!parsed.error.empty()) {
            inputs.error = parsed.error;
            inputs.status = 2;
            return inputs;
        }
        inputs.replay = std::move(parsed.script);
    }
    for (const std::string* path : {&options.recordPath, &options.dumpStatePath, &options.dumpWorldPath,
                                    &options.screenshotPath, &options.viewScreenshotPath})
        if (!path->empty())
            if (std::string error = checkWritable(*path); !error.empty()) {
                inputs.error = error;
                inputs.status = 1;
                return inputs;
            }
    return inputs;
}

int writeRunOutputs(const Options& options, ExitKind kind, const std::string& recording, HighResView* view) {
    struct Output {
        const std::string& path;
        std::string bytes;
    };
    const Output outputs[] = {
        {options.recordPath, options.recordPath.empty() ? std::string() : recording},
        {options.dumpStatePath, options.dumpStatePath.empty() ? std::string() : stateJson(kind)},
        {options.dumpWorldPath, options.dumpWorldPath.empty() ? std::string() : worldJson()},
        {options.screenshotPath, options.screenshotPath.empty() ? std::string() : screenPng()},
        {options.viewScreenshotPath, options.viewScreenshotPath.empty() ? std::string() : viewPng(view)},
    };
    int status = 0;
    for (const Output& out : outputs)
        if (!out.path.empty())
            if (std::string error = writeFileAtomically(out.path, out.bytes); !error.empty()) {
                std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
                status = 1;
            }
    return status;
}
