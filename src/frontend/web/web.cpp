// The browser frontend: the game compiled to WebAssembly, shown in the page's canvas. The
// game blocks inside a frame (the crash spin, the end-of-game wait), so instead of turning
// it inside out the program yields to the browser from the present and wait paths
// (ASYNCIFY). The page's own script (page.js) owns the canvas, the DOM events and the
// buttons; this file only talks to it through the small cf* functions below.
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "frontend/headless/headless.h"
#include "frontend/live/frame_pacer.h"
#include "frontend/live/frontend_host.h"
#include "frontend/web/page_query.h"
#include "game/startup.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "run/dumps.h"
#include "run/png.h"

// The page side of the canvas and the input queue (page.js fills Module.caveflyerPage).
EM_JS(void, cfDraw, (const uint8_t* rgba), { Module.caveflyerPage.draw(HEAPU8.subarray(rgba, rgba + 256000)); });
EM_JS(int, cfNextEvent, (int* fields, char* text, int textCapacity), {
    const e = Module.caveflyerPage.nextEvent();
    if (!e) return 0;
    HEAP32[(fields >> 2) + 0] = e.kind;
    HEAP32[(fields >> 2) + 1] = e.dx | 0;
    HEAP32[(fields >> 2) + 2] = e.dy | 0;
    HEAP32[(fields >> 2) + 3] = e.button | 0;
    HEAP32[(fields >> 2) + 4] = e.keycode | 0;
    HEAP32[(fields >> 2) + 5] = e.modifiers | 0;
    HEAP32[(fields >> 2) + 6] = e.repeat ? 1 : 0;
    stringToUTF8(e.text || "", text, textCapacity);
    return 1;
});
EM_JS(void, cfSetCapture, (int on), { Module.caveflyerPage.setCapture(!!on); });
EM_JS(void, cfToggleFullscreen, (), { Module.caveflyerPage.toggleFullscreen(); });
EM_JS(void, cfStarted, (int live), { Module.caveflyerPage.started(!!live); });
EM_JS(void, cfEnded, (const char* exitName, int status), {
    Module.caveflyerPage.ended(UTF8ToString(exitName), status);
});

namespace {

// The page's event kinds, in the order page.js numbers them.
constexpr InputEvent::Kind pageEventKinds[] = {
    InputEvent::Kind::none,   InputEvent::Kind::redraw,     InputEvent::Kind::quit,
    InputEvent::Kind::focusGained, InputEvent::Kind::focusLost, InputEvent::Kind::motion,
    InputEvent::Kind::buttonDown,  InputEvent::Kind::buttonUp,  InputEvent::Kind::keyDown,
    InputEvent::Kind::text,
};

// Above this long without giving the browser a turn, an uncapped run yields anyway, so the
// page keeps painting and taking input.
constexpr int64_t longestBusyNs = 16'000'000;

class CanvasDisplay : public Display {
public:
    void show() override {
        draw();
        if (now() - lastYield_ >= longestBusyNs) yieldFor(0);
    }

    bool poll(InputEvent& event) override {
        int fields[7];
        char text[64];
        if (!cfNextEvent(fields, text, sizeof text)) return false;
        event = InputEvent{};
        const int kind = fields[0];
        event.kind = kind >= 0 && kind < static_cast<int>(std::size(pageEventKinds)) ? pageEventKinds[kind]
                                                                                    : InputEvent::Kind::none;
        event.dx = fields[1];
        event.dy = fields[2];
        event.button = fields[3];
        event.keycode = fields[4];
        event.modifiers = static_cast<uint16_t>(fields[5]);
        event.repeat = fields[6] != 0;
        event.text = text;
        if (event.kind == InputEvent::Kind::redraw) shown_ = false;
        return true;
    }

    bool wait(InputEvent& event, int timeoutMs) override {
        const int64_t until = now() + int64_t{timeoutMs} * 1'000'000;
        for (;;) {
            if (poll(event)) return true;
            const int64_t left = until - now();
            if (left <= 0) return false;
            // Events arrive while the program sleeps; short naps keep a key's answer prompt.
            yieldFor(std::min<int64_t>(left, 10'000'000));
        }
    }

    void setCapture(bool on) override { cfSetCapture(on); }
    void toggleFullscreen() override { cfToggleFullscreen(); }

    int64_t now() override { return static_cast<int64_t>(std::llround(emscripten_get_now() * 1e6)); }

    void sleepUntil(int64_t when) override {
        // The frame is ready: put it up now, so the browser paints it during the wait.
        draw();
        const int64_t left = when - now();
        if (left > 0) yieldFor(left);
    }

private:
    void yieldFor(int64_t ns) {
        emscripten_sleep(static_cast<unsigned>((ns + 999'999) / 1'000'000));
        lastYield_ = now();
    }

    // Converts the frame buffer through the colour table and hands it to the page, unless
    // the page already shows exactly this picture.
    void draw() {
        if (shown_ && std::memcmp(shownFrame_, frameBuffer, screenBytes) == 0 &&
            std::memcmp(shownColours_, colourTable, sizeof colourTable) == 0)
            return;
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) {
            auto wide = [&](int c) { return static_cast<uint32_t>(((colourTable[i][c] & 63) * 255 + 31) / 63); };
            // RGBA bytes in memory order on a little-endian machine (WebAssembly is one).
            colours[i] = 0xFF000000u | wide(2) << 16 | wide(1) << 8 | wide(0);
        }
        for (int p = 0; p < screenBytes; ++p) rgba_[p] = colours[frameBuffer[p]];
        cfDraw(reinterpret_cast<const uint8_t*>(rgba_));
        shown_ = true;
        std::memcpy(shownFrame_, frameBuffer, screenBytes);
        std::memcpy(shownColours_, colourTable, sizeof colourTable);
    }

    int64_t lastYield_ = 0;
    bool shown_ = false;
    uint8_t shownFrame_[screenBytes] = {};
    uint8_t shownColours_[256][3] = {};
    uint32_t rgba_[screenBytes] = {};
};

// A scripted page is the headless run, frame for frame and on its virtual clock; it only
// shows the picture as it goes and paces it like the live page.
class ScriptedPageHost : public Host {
public:
    ScriptedPageHost(CanvasDisplay& display, Script script, const Options& options)
        : display_(display),
          run_(std::move(script), options.frames, options.seed, !options.noMouse),
          pacer_(options.fps) {}

    bool mousePresent() override { return run_.mousePresent(); }
    double seedValue(double clockReading) override { return run_.seedValue(clockReading); }
    float clockSeconds() override { return run_.clockSeconds(); }
    void frameStart(int64_t frame) override {
        // The page's input has no say in a scripted run; it is only drained.
        InputEvent ignored;
        while (display_.poll(ignored)) {
        }
        run_.frameStart(frame);
    }
    void present() override {
        run_.present();
        const int64_t now = display_.now();
        const int64_t wake = pacer_.wakeTime(now);
        if (wake > now) display_.sleepUntil(wake);
        display_.show();
    }
    void waitInput() override {
        display_.show();
        run_.waitInput();
    }

private:
    CanvasDisplay& display_;
    HeadlessHost run_;
    FramePacer pacer_;
};

// What the page's test interface and buttons read; it outlives the run.
struct PageRun {
    CanvasDisplay display;
    std::optional<FrontendHost> live;
    bool ended = false;
    ExitKind exit = ExitKind::scriptEnd;
    std::string text;  // scratch for the strings handed to the page
};
PageRun* pageRun = nullptr;

}  // namespace

extern "C" {

// The test interface (window.caveflyer) and the buttons read these.
EMSCRIPTEN_KEEPALIVE const uint8_t* caveflyerScreen() { return frameBuffer; }
EMSCRIPTEN_KEEPALIVE const uint8_t* caveflyerPalette() { return &colourTable[0][0]; }

// The text --dump-state would write; empty before the program has ended.
EMSCRIPTEN_KEEPALIVE const char* caveflyerState() {
    if (!pageRun || !pageRun->ended) return "";
    pageRun->text = stateJson(pageRun->exit);
    return pageRun->text.c_str();
}

// The session so far in the --record format; empty for a scripted page. While the game
// runs it is cut at the frame running now, as a closed window would leave it.
EMSCRIPTEN_KEEPALIVE const char* caveflyerRecording() {
    if (!pageRun || !pageRun->live) return "";
    if (pageRun->ended) {
        pageRun->text = pageRun->live->recorder().text();
    } else {
        SessionRecorder sofar = pageRun->live->recorder();
        sofar.finish(framesStarted, ExitKind::windowClosed);
        pageRun->text = sofar.text();
    }
    return pageRun->text.c_str();
}

// The screen as an indexed PNG, as the window's F12 writes it; its size in *size.
EMSCRIPTEN_KEEPALIVE const char* caveflyerScreenshot(int* size) {
    if (!pageRun) return "";
    pageRun->text = screenPng();
    *size = static_cast<int>(pageRun->text.size());
    return pageRun->text.data();
}

}  // extern "C"

// argv[1] is the page's query. The page fetched the script (if any) into the file system
// under its own name before starting the program.
int main(int argc, char** argv) {
    static PageRun run;
    pageRun = &run;
    const PageQuery query = parsePageQuery(argc > 1 ? argv[1] : "");
    auto fail = [](const std::string& message, int status) {
        std::fprintf(stderr, "caveflyer: %s\n", message.c_str());
        cfEnded("", status);
        return status;
    };
    if (!query.error.empty()) return fail(query.error, 2);
    std::vector<std::string_view> args(query.arguments.begin(), query.arguments.end());
    const ParsedOptions parsed = parseOptions(args);
    if (!parsed.error.empty()) return fail(parsed.error, 2);
    const Options& options = parsed.options;
    FrontendInputs inputs = loadFrontendInputs(options);
    if (!inputs.error.empty()) return fail(inputs.error, inputs.status);

    pointerInstall(!options.noMouse);
    keyboardClear();
    ExitKind kind;
    if (inputs.replay) {
        cfStarted(0);
        ScriptedPageHost scripted(run.display, std::move(*inputs.replay), options);
        kind = runProgram(scripted, startUp);
    } else {
        cfStarted(1);
        run.live.emplace(run.display, options, std::nullopt);
        kind = runProgram(*run.live, startUp);
        run.live->recorder().finish(framesStarted, kind);
    }
    std::fflush(stdout);
    run.ended = true;
    run.exit = kind;
    // The last picture, in case the program ended between two shows.
    run.display.sleepUntil(0);
    cfEnded(exitKindName(kind), 0);
    return 0;
}
