// The browser frontend: the game compiled to WebAssembly, shown in the page's canvas. The
// game blocks inside a frame (the crash spin, the end-of-game wait), so instead of turning
// it inside out the program yields to the browser from the present and wait paths
// (ASYNCIFY). The page's own script (page.js) owns the canvas, the DOM events and the
// buttons; this file only talks to it through the small cf* functions below.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "run/headless_host.h"
#include "frontend/live/aim_marker.h"
#include "frontend/live/frame_pacer.h"
#include "frontend/live/frontend_host.h"
#include "frontend/live/gamepad.h"
#include "frontend/live/overlay.h"
#include "frontend/live/stick_marker.h"
#include "frontend/web/page_query.h"
#include "game/startup.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "formats/dumps.h"
#include "run/high_res_view.h"
#include "formats/png.h"
#include "formats/number_text.h"

// The page side of the canvas and the input queue (page.js fills Module.caveflyerPage).
EM_JS(void, cfDraw, (const uint8_t* rgba, int width, int height), {
    Module.caveflyerPage.draw(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});
// The marker's overlay: its size in device pixels, and the shape to draw (null: none).
EM_JS(void, cfOverlaySize, (int* size), {
    const s = Module.caveflyerPage.overlaySize();
    HEAP32[(size >> 2) + 0] = s[0];
    HEAP32[(size >> 2) + 1] = s[1];
});
EM_JS(void, cfDrawMarker, (const int* shape), {
    Module.caveflyerPage.drawMarker(shape ? Array.from(HEAP32.subarray(shape >> 2, (shape >> 2) + 21)) : null);
});
// The overlay (overlay.h) as boxes of 8 numbers each (x y w h r g b a), over the markers.
EM_JS(void, cfDrawBoxes, (const int* boxes, int count), {
    Module.caveflyerPage.drawBoxes(Array.from(HEAP32.subarray(boxes >> 2, (boxes >> 2) + count * 8)));
});
// The aim marker as aim_marker.h shapes it (null: none), drawn over the stick marker.
EM_JS(void, cfDrawAim, (const int* shape), {
    Module.caveflyerPage.drawAim(shape ? Array.from(HEAP32.subarray(shape >> 2, (shape >> 2) + 33)) : null);
});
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
    HEAP32[(fields >> 2) + 7] = e.axis | 0;
    HEAP32[(fields >> 2) + 8] = e.value | 0;
    stringToUTF8(e.text || "", text, textCapacity);
    return 1;
});
// A stored setting the program refused: the page forgets it.
EM_JS(void, cfDropStored, (const char* key), { Module.caveflyerPage.dropStored(UTF8ToString(key)); });
// The first-run card was put away: the page keeps that for its next visits.
EM_JS(void, cfCardPutAway, (), { Module.caveflyerPage.cardPutAway(); });
EM_JS(void, cfEndScreen, (int on), { Module.caveflyerPage.endScreen(!!on); });
EM_JS(int, cfTouch, (), { return Module.caveflyerPage.touch() ? 1 : 0; });
EM_JS(void, cfMarkers, (int stick, int aim), { Module.caveflyerPage.markers(!!stick, !!aim); });
// One turn of the browser's event loop, at once.
EM_ASYNC_JS(void, cfYield, (), {
    await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
});
EM_JS(void, cfSetCapture, (int on), { Module.caveflyerPage.setCapture(!!on); });
EM_JS(void, cfToggleFullscreen, (), { Module.caveflyerPage.toggleFullscreen(); });
EM_JS(void, cfStarted, (int live), { Module.caveflyerPage.started(!!live); });
EM_JS(void, cfEnded, (const char* exitName, int status, int textMode), {
    Module.caveflyerPage.ended(UTF8ToString(exitName), status, !!textMode);
});
// Whether the page holds the game (pointer freed, tab hidden, focus lost): no frame may
// start and no render be shown until the player comes back.
EM_JS(int, cfPaused, (), { return Module.caveflyerPage.paused() ? 1 : 0; });

namespace {

// The page's event kinds, in the order page.js numbers them.
constexpr InputEvent::Kind pageEventKinds[] = {
    InputEvent::Kind::none,          InputEvent::Kind::redraw,      InputEvent::Kind::quit,
    InputEvent::Kind::focusGained,   InputEvent::Kind::focusLost,   InputEvent::Kind::motion,
    InputEvent::Kind::buttonDown,    InputEvent::Kind::buttonUp,    InputEvent::Kind::keyDown,
    InputEvent::Kind::text,          InputEvent::Kind::padAxis,     InputEvent::Kind::padButtonDown,
    InputEvent::Kind::padButtonUp,   InputEvent::Kind::padRemoved,  InputEvent::Kind::keyUp,
};
constexpr PadAxis pageAxes[] = {PadAxis::leftX, PadAxis::leftY, PadAxis::leftTrigger, PadAxis::rightTrigger};

// Above this long without giving the browser a turn, an uncapped run yields anyway, so the
// page keeps painting and taking input.
constexpr int64_t longestBusyNs = 16'000'000;

class CanvasDisplay : public Display {
public:
    // The page only paints when the program yields, so an uncapped run converts and hands
    // over the picture only then, not at every render.
    void show(const Picture& picture) override {
        picture_ = picture;
        holdWhilePaused();
        if (now() - lastYield_ < longestBusyNs) return;
        draw();
        yieldFor(0);
    }

    bool poll(InputEvent& event) override {
        for (;;) {
            int fields[9];
            char text[64];
            if (!cfNextEvent(fields, text, sizeof text)) return false;
            if (decode(fields, text, event)) return true;
        }
    }

    bool wait(InputEvent& event, int timeoutMs) override {
        draw();
        const int64_t until = now() + int64_t{timeoutMs} * 1'000'000;
        for (;;) {
            if (poll(event)) return true;
            const int64_t left = until - now();
            if (left <= 0) return false;
            // Events arrive while the program sleeps; short naps keep a key's answer prompt.
            yieldFor(std::min<int64_t>(left, 10'000'000));
        }
    }

    // Puts `picture` up now: the last one, when the program has ended.
    void showAtOnce(const Picture& picture) {
        picture_ = picture;
        draw();
    }

    // A pause holds the program at the start of a frame (or at a render inside one, the
    // crash's spin): the game reads nothing while it waits, and the recording counts
    // frames, not time, so a paused session replays the same.
    void frameStarting(int64_t) override { holdWhilePaused(); }

    void setCapture(bool on) override { cfSetCapture(on); }
    void toggleFullscreen() override { cfToggleFullscreen(); }
    void setStickMarker(bool on) override { marker_ = on; }
    void setAimMarker(bool on) override { aimMarker_ = on; }
    // The page pauses by itself (hidden, unfocused, pointer let go) and says so.
    bool pausesOnFocusLoss() override { return false; }
    void cardPutAway() override { cfCardPutAway(); }
    void markersToggled(bool stick, bool aim) override { cfMarkers(stick, aim); }
    void endScreen(bool on) override { cfEndScreen(on); }
    bool touch() override { return cfTouch() != 0; }

    int64_t now() override { return static_cast<int64_t>(std::llround(emscripten_get_now() * 1e6)); }

    void sleepUntil(int64_t when) override {
        // The frame is ready: put it up now, so the browser paints it during the wait.
        draw();
        const int64_t left = when - now();
        if (left > 0) yieldFor(left);
    }

private:
    void holdWhilePaused() {
        if (!cfPaused()) return;
        draw();
        while (cfPaused()) yieldFor(50'000'000);
    }

    bool decode(const int* fields, const char* text, InputEvent& event) {
        using Kind = InputEvent::Kind;
        event = InputEvent{};
        const int kind = fields[0];
        if (kind <= 0 || kind >= static_cast<int>(std::size(pageEventKinds))) return false;
        event.kind = pageEventKinds[kind];
        event.dx = fields[1];
        event.dy = fields[2];
        event.button = fields[3];
        event.keycode = fields[4];
        event.modifiers = static_cast<uint16_t>(fields[5]);
        event.repeat = fields[6] != 0;
        event.text = text;
        switch (event.kind) {
        case Kind::redraw: shown_ = false; break;
        case Kind::padAxis:
            if (fields[7] < 0 || fields[7] >= static_cast<int>(std::size(pageAxes))) return false;
            event.axis = pageAxes[fields[7]];
            event.value = std::clamp(fields[8], -32768, 32767);
            break;
        case Kind::padButtonDown:
        case Kind::padButtonUp:
            // The page sends the standard Gamepad mapping's button numbers.
            if (const std::optional<PadButton> b = padButtonFromStandardIndex(fields[3])) event.padButton = *b;
            else return false;
            break;
        default: break;
        }
        return true;
    }

    void yieldFor(int64_t ns) {
        // A zero sleep goes through a message, not a timer: chained timers are held back to
        // 4 ms each.
        if (ns <= 0) cfYield();
        else emscripten_sleep(static_cast<unsigned>((ns + 999'999) / 1'000'000));
        lastYield_ = now();
    }

    // Converts the picture through the colour table and hands it to the page, unless the
    // page already shows exactly this picture; then the marker, if it moved.
    void draw() {
        if (!picture_.pixels) return;
        const size_t count = static_cast<size_t>(picture_.width) * picture_.height;
        if (!shown_ || shownFrame_.size() != count || shownWidth_ != picture_.width ||
            std::memcmp(shownFrame_.data(), picture_.pixels, count) != 0 ||
            std::memcmp(shownColours_, colourTable, sizeof colourTable) != 0) {
            uint32_t colours[256];
            for (int i = 0; i < 256; ++i) {
                auto wide = [&](int c) { return static_cast<uint32_t>(((colourTable[i][c] & 63) * 255 + 31) / 63); };
                // RGBA bytes in memory order on a little-endian machine (WebAssembly is one).
                colours[i] = 0xFF000000u | wide(2) << 16 | wide(1) << 8 | wide(0);
            }
            rgba_.resize(count);
            for (size_t p = 0; p < count; ++p) rgba_[p] = colours[picture_.pixels[p]];
            cfDraw(reinterpret_cast<const uint8_t*>(rgba_.data()), picture_.width, picture_.height);
            shown_ = true;
            shownWidth_ = picture_.width;
            shownFrame_.assign(picture_.pixels, picture_.pixels + count);
            std::memcpy(shownColours_, colourTable, sizeof colourTable);
        }
        drawMarker();
    }

    // The stick marker and the aim marker on the page's overlay, in its device pixels,
    // over the picture; each handed over again only when it changed.
    void drawMarker() {
        int size[2];
        cfOverlaySize(size);
        const ViewRect view{0, 0, size[0], size[1]};
        drawBoxes(view);
        const bool on = marker_ && picture_.markers && pointerDriver.present;
        const int key[] = {on, pointerDriver.x, pointerDriver.y, size[0], size[1]};
        if (!std::equal(std::begin(key), std::end(key), std::begin(markerShown_))) {
            std::copy(std::begin(key), std::end(key), std::begin(markerShown_));
            if (!on) {
                cfDrawMarker(nullptr);
            } else {
                const DriverRange range{pointerDriver.xMin, pointerDriver.xMax, pointerDriver.yMin, pointerDriver.yMax};
                const StickMarkerShape m = stickMarker(pointerDriver.x, pointerDriver.y, view, range);
                const int shape[21] = {m.frame.x,     m.frame.y,     m.frame.w,     m.frame.h,     m.turnRest.x,
                                       m.turnRest.y,  m.turnRest.w,  m.turnRest.h,  m.speedRest.x, m.speedRest.y,
                                       m.speedRest.w, m.speedRest.h, m.centreX,     m.centreY,     m.stick.x,
                                       m.stick.y,     m.stick.w,     m.stick.h,     m.turning,     m.moving,
                                       m.frame.w > 0};
                cfDrawMarker(shape);
            }
        }
        const int aim = aimMarker_ && picture_.markers ? static_cast<int>(picture_.aim) : -1;
        const int aimKey[] = {aim, size[0], size[1]};
        if (std::equal(std::begin(aimKey), std::end(aimKey), std::begin(aimShown_))) return;
        std::copy(std::begin(aimKey), std::end(aimKey), std::begin(aimShown_));
        if (aim < 0) {
            cfDrawAim(nullptr);
            return;
        }
        const AimMarkerShape a = aimMarker(static_cast<Aim>(aim), view);
        std::vector<int> shape;
        auto box = [&](const MarkerBox& b) { shape.insert(shape.end(), {b.x, b.y, b.w, b.h}); };
        box(a.pixel);
        for (const MarkerBox& arm : a.arms) box(arm);
        box(a.frame);
        shape.push_back(a.lineWidth);
        for (const MarkerColour& c : {a.colour, a.shadow}) shape.insert(shape.end(), {c.r, c.g, c.b, c.a});
        cfDrawAim(shape.data());
    }

    // The overlay, handed over again only when it changed.
    void drawBoxes(const ViewRect& view) {
        overlay_.clear();
        if (picture_.overlay) drawOverlay(*picture_.overlay, view.w, view.h, view, overlay_);
        if (overlaySent_ && overlay_.boxes() == overlayShown_.boxes()) return;
        overlaySent_ = true;
        overlayShown_ = overlay_;
        boxData_.clear();
        for (const OverlayBox& b : overlay_.boxes())
            boxData_.insert(boxData_.end(), {b.x, b.y, b.w, b.h, b.colour.r, b.colour.g, b.colour.b, b.colour.a});
        boxData_.push_back(0);  // never an empty vector's null data
        cfDrawBoxes(boxData_.data(), static_cast<int>(overlay_.boxes().size()));
    }

    Picture picture_;
    OverlayDrawing overlay_, overlayShown_;
    bool overlaySent_ = false;
    std::vector<int> boxData_;
    int64_t lastYield_ = 0;
    bool shown_ = false;
    int shownWidth_ = 0;
    std::vector<uint8_t> shownFrame_;
    uint8_t shownColours_[256][3] = {};
    std::vector<uint32_t> rgba_;
    bool marker_ = false;
    int markerShown_[5] = {-1, 0, 0, 0, 0};
    bool aimMarker_ = false;
    int aimShown_[3] = {-2, 0, 0};
};

// A scripted page is the headless run, frame for frame and on its virtual clock; it only
// shows the picture as it goes and paces it like the live page.
class ScriptedPageHost : public Host {
public:
    ScriptedPageHost(CanvasDisplay& display, ScriptFeed script, const Options& options)
        : display_(display),
          run_(std::move(script), options.frames, options.seed, !options.noMouse),
          pacer_(options.fps) {
        display_.setStickMarker(options.stickMarker);
        display_.setAimMarker(options.aimMarker);
        if (options.viewScale > 1) view_ = std::make_unique<HighResView>(options.viewScale);
    }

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
        show();
    }
    void waitInput() override {
        show();
        run_.waitInput();
    }
    void viewRenderStarts() override {
        if (view_) view_->renderStarts();
    }
    void viewRendered() override {
        if (view_) view_->rendered();
    }

    HighResView* view() { return view_.get(); }
    Picture picture() {
        return view_ ? Picture{view_->picture(), view_->width(), view_->height()}
                     : Picture{frameBuffer, screenWidth, screenHeight};
    }

private:
    void show() { display_.show(picture()); }

    CanvasDisplay& display_;
    HeadlessHost run_;
    FramePacer pacer_;
    std::unique_ptr<HighResView> view_;
};

// What the page's test interface and buttons read; it outlives the run.
struct PageRun {
    CanvasDisplay display;
    std::optional<FrontendHost> live;
    std::optional<ScriptedPageHost> scripted;
    bool ended = false;
    ExitKind exit = ExitKind::scriptEnd;
    std::string text;  // scratch for the strings handed to the page
};
PageRun* pageRun = nullptr;

}  // namespace

// The march's calls stay calls in the page (render_view.h): exported, so neither the
// linker nor its optimizer can drop or inline them.
extern "C" __attribute__((used, export_name("caveflyerKeptMarch"))) const void* caveflyerKeptMarch(int which) {
    return marchCall(which);
}

extern "C" {

// The test interface (window.caveflyer) and the buttons read these.
EMSCRIPTEN_KEEPALIVE const uint8_t* caveflyerScreen() { return frameBuffer; }
EMSCRIPTEN_KEEPALIVE const uint8_t* caveflyerPalette() { return &colourTable[0][0]; }
// The frames the game has started so far.
EMSCRIPTEN_KEEPALIVE double caveflyerFrames() { return static_cast<double>(framesStarted); }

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
    const SessionRecorder& recorder = pageRun->live->recorder();
    pageRun->text = pageRun->ended ? recorder.text() : recorder.textSoFar(framesStarted);
    return pageRun->text.c_str();
}

// The picture as an indexed PNG, as the window's F12 writes it; its size in *size.
EMSCRIPTEN_KEEPALIVE const char* caveflyerScreenshot(int* size) {
    if (!pageRun) return "";
    pageRun->text = viewPng(pageRun->live ? pageRun->live->view() : pageRun->scripted ? pageRun->scripted->view() : nullptr);
    *size = static_cast<int>(pageRun->text.size());
    return pageRun->text.data();
}

// What the program says of NAME=VALUE as an option ("" when it takes it), for the
// settings form: the page allows what the program allows, in the program's words.
EMSCRIPTEN_KEEPALIVE const char* caveflyerSettingError(const char* name, const char* value) {
    static std::string error;
    const std::string arg = std::string("--") + name + "=" + value;
    const ParsedOptions parsed = parseOptions(std::vector<std::string_view>{arg});
    error = parsed.error;
    if (error.starts_with("--")) error.erase(0, 2);
    return error.c_str();
}

}  // extern "C"

namespace {
// The stored settings (argv[2], a query of their own) that the program takes beside the
// address's arguments; each one it refuses is dropped, with a line saying so.
std::vector<std::string> storedArguments(const std::vector<std::string>& address, std::string_view storedQuery,
                                         std::vector<std::string>& notices) {
    std::vector<std::string> kept;
    std::string_view rest = storedQuery;
    if (rest.starts_with('?')) rest.remove_prefix(1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        const PageQuery one = parsePageQuery(pair);
        std::vector<std::string> trial = address;
        trial.insert(trial.end(), kept.begin(), kept.end());
        trial.insert(trial.end(), one.arguments.begin(), one.arguments.end());
        std::vector<std::string_view> args(trial.begin(), trial.end());
        std::string error = one.error.empty() ? parseOptions(args).error : one.error;
        if (error.empty() && one.scriptName.empty()) {
            kept.insert(kept.end(), one.arguments.begin(), one.arguments.end());
            continue;
        }
        const std::string key(pair.substr(0, pair.find('=')));
        if (error.starts_with("--")) error.erase(0, 2);
        const std::string line = "the stored setting " + escaped(key, 40) + " was dropped: " + error;
        std::fprintf(stderr, "caveflyer: %s\n", line.c_str());
        notices.push_back(line);
        cfDropStored(key.c_str());
    }
    return kept;
}
}  // namespace

// argv[1] is the page's query, argv[2] the stored settings the address does not give. The page fetched the script (if any) into the file system
// under its own name before starting the program.
int main(int argc, char** argv) {
    static PageRun run;
    pageRun = &run;
    const PageQuery query = parsePageQuery(argc > 1 ? argv[1] : "");
    auto fail = [](const std::string& message, int status) {
        std::fprintf(stderr, "caveflyer: %s\n", message.c_str());
        cfEnded("", status, 1);
        return status;
    };
    if (!query.error.empty()) return fail(query.error, 2);
    std::vector<std::string> notices;
    std::vector<std::string> all = storedArguments(query.arguments, argc > 2 ? argv[2] : "", notices);
    // The address last: its values win, and its errors are the player's to see.
    all.insert(all.end(), query.arguments.begin(), query.arguments.end());
    std::vector<std::string_view> args(all.begin(), all.end());
    const ParsedOptions parsed = parseOptions(args);
    if (!parsed.error.empty()) return fail(parsed.error, 2);
    const Options& options = parsed.options;
    FrontendInputs inputs = loadFrontendInputs(options);
    if (!inputs.error.empty()) return fail(inputs.error, inputs.status);

    pointerInstall(!options.noMouse);
    keyboardClear();
    ExitKind kind;
    // The game draws the panel after the render it presents: the picture is put up once
    // more at the end, so the page shows what the program ended on.
    if (inputs.replay) {
        cfStarted(0);
        run.scripted.emplace(run.display, std::move(*inputs.replay), options);
        kind = runProgram(*run.scripted, startUp);
        run.display.showAtOnce(run.scripted->picture());
    } else {
        cfStarted(1);
        run.live.emplace(run.display, options, std::nullopt);
        for (const std::string& n : notices) run.live->notice(n);
        kind = runLive(*run.live);
        run.live->recorder().finish(framesStarted, kind);
        HighResView* view = run.live->view();
        run.display.showAtOnce(view ? Picture{view->picture(), view->width(), view->height()}
                                    : Picture{frameBuffer, screenWidth, screenHeight});
    }
    std::fflush(stdout);
    run.ended = true;
    run.exit = kind;
    // Whether the program left the graphics screen (a quit's credit line) or ended on it.
    cfEnded(exitKindName(kind), 0, screenMode == ScreenMode::text);
    return 0;
}
