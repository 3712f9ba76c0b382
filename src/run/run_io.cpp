#include "run/run_io.h"

#include <cstdio>
#include <vector>

#include "formats/dumps.h"
#include "formats/number_text.h"
#include "system/output_file.h"
#include "system/settings_file.h"
#include "formats/png.h"

namespace {

// The script read from its file as the run reaches its events. The file was read once
// and judged good before the run; only a file changed since can fail here.
class StreamedEvents : public ScriptEvents {
public:
    explicit StreamedEvents(const std::string& path) : path_(path), parser_(path) {}
    std::string open() { return lines_.open(path_); }
    bool next(ScriptEvent& event) override {
        std::string_view line;
        while (!failed_ && lines_.next(line)) {
            std::optional<ScriptEvent> read;
            if (const std::string error = parser_.feed(line, read); !error.empty()) return stop(error);
            if (read) {
                event = std::move(*read);
                return true;
            }
        }
        if (!failed_ && !lines_.error().empty()) return stop(escaped(path_) + ": cannot read: " + lines_.error());
        return false;
    }

private:
    bool stop(const std::string& error) {
        failed_ = true;
        std::fprintf(stderr, "caveflyer: %s (the script changed during the run; its input ends here)\n", error.c_str());
        return false;
    }

    std::string path_;
    InputLines lines_;
    ScriptParser parser_;
    bool failed_ = false;
};

// Reads and judges the whole script before the run, keeping only what the run needs to
// know ahead: its seed and where its events end. An ordinary file is read again as the
// run goes; a pipe, read once, keeps its events.
std::string loadScript(const std::string& path, bool replay, ScriptFeed& feed) {
    InputLines lines;
    if (const std::string why = lines.open(path); !why.empty()) return escaped(path) + ": cannot read: " + why;
    ScriptParser parser(path);
    Script held;
    const bool keep = !lines.ordinary();
    int64_t events = 0;
    std::string_view line;
    while (lines.next(line)) {
        std::optional<ScriptEvent> event;
        if (std::string error = parser.feed(line, event); !error.empty()) return error;
        if (!event) continue;
        ++events;
        feed.lastFrame = event->frame;
        if (keep) held.events.push_back(std::move(*event));
    }
    if (!lines.error().empty()) return escaped(path) + ": cannot read: " + lines.error();
    // A recording always holds its session's events: an empty one is a mistake (a copy
    // that failed, a wrong name), never a session to open a window for.
    if (replay && events == 0) return escaped(path) + ": the recording holds no events; there is nothing to replay";
    feed.seed = parser.seed();
    if (keep) {
        const int64_t lastFrame = feed.lastFrame;
        feed = feedOf(std::move(held));
        feed.lastFrame = lastFrame;
        feed.seed = parser.seed();
        return "";
    }
    auto streamed = std::make_unique<StreamedEvents>(path);
    if (const std::string why = streamed->open(); !why.empty()) return escaped(path) + ": cannot read: " + why;
    feed.events = std::move(streamed);
    return "";
}

}  // namespace

namespace {

// What loadFrontendInputs does: "" with `replay` set, or why the run cannot start (and
// `status`, the exit status for it).
std::string checkInputs(const Options& options, std::optional<ScriptFeed>& replay, int& status) {
    auto refuse = [&](std::string error, int with) {
        status = with;
        return error;
    };
    // The options only caught one spelling of a file; links and hard links show here.
    const std::vector<RunFile> files = runFiles(options);
    std::vector<std::optional<FileIdentity>> identities;
    for (const RunFile& f : files) identities.push_back(fileIdentity(*f.path));
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (identities[i] && identities[i] == identities[j]) return refuse(sameFileMessage(files[i], files[j]), 2);
    // The settings file is the window's, kept line by line: no output of any run replaces it.
    if (const std::string settings = options.noSettings ? "" : defaultSettingsPath(); !settings.empty())
        if (const auto kept = fileIdentity(settings))
            for (size_t i = 0; i < files.size(); ++i)
                if (identities[i] == kept && files[i].path != &options.scriptPath && files[i].path != &options.replayPath)
                    return refuse(std::string(files[i].option) + " names the settings file '" + escaped(*files[i].path) +
                                      "'; it is not replaced",
                                  2);

    const std::string& scriptPath = !options.replayPath.empty() ? options.replayPath : options.scriptPath;
    if (!scriptPath.empty()) {
        ScriptFeed feed;
        if (std::string error = loadScript(scriptPath, !options.replayPath.empty(), feed); !error.empty())
            return refuse(std::move(error), 2);
        replay = std::move(feed);
    }
    bool onStandardOutput = false;
    for (const std::string* path : {&options.recordPath, &options.dumpStatePath, &options.dumpWorldPath,
                                    &options.screenshotPath, &options.viewScreenshotPath})
        if (!path->empty()) {
            if (std::string error = checkWritable(*path); !error.empty()) return refuse(std::move(error), 1);
            onStandardOutput = onStandardOutput || namesStandardOutput(*path);
        }
    // An image or a dump on standard output stays whole: the game's text and every notice
    // go to standard error instead.
    if (onStandardOutput) keepStandardOutputForOutputs();
    return "";
}

}  // namespace

FrontendInputs loadFrontendInputs(const Options& options) {
    FrontendInputs inputs;
    inputs.error = checkInputs(options, inputs.replay, inputs.status);
    if (!inputs.error.empty()) inputs.replay.reset();
    return inputs;
}

int writeRunOutputs(const Options& options, ExitKind kind, const std::string& recording, HighResView* view) {
    struct Output {
        const std::string& path;
        std::string bytes;
    };
    // All the contents are built before the first file is written, and an output not asked for
    // costs no encoding.
    const Output outputs[] = {
        {options.recordPath, options.recordPath.empty() ? std::string() : recording},
        {options.dumpStatePath, options.dumpStatePath.empty() ? std::string() : stateJson(kind)},
        {options.dumpWorldPath, options.dumpWorldPath.empty() ? std::string() : worldJson()},
        {options.screenshotPath, options.screenshotPath.empty() ? std::string() : screenPng()},
        {options.viewScreenshotPath, options.viewScreenshotPath.empty() ? std::string() : viewPng(view)},
    };
    // One failure does not stop the later outputs, but it stays in the status: if the second of
    // five fails, the rest are still written and 1 is returned.
    int status = 0;
    for (const Output& out : outputs)
        if (!out.path.empty())
            if (std::string error = writeFileAtomically(out.path, out.bytes); !error.empty()) {
                std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
                status = 1;
            }
    return status;
}
