#include "frontend/live/frontend_host.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "game/frame_loop.h"
#include "game/startup.h"
#include "system/local_time.h"
#include "formats/number_text.h"
#include "system/output_file.h"
#include "system/stop_signals.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "platform/screen.h"

int64_t Display::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Display::sleepUntil(int64_t when) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(when))));
}

float Display::clockSeconds() { return localSecondsSinceMidnight(); }

float localSecondsSinceMidnight() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const std::tm local = localTimeOf(t);
    const double fraction = duration<double>(now - system_clock::from_time_t(t)).count();
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
    return static_cast<float>(seconds < 0.0 ? 0.0 : seconds);
}

std::filesystem::path firstFreeScreenshot(const std::filesystem::path& dir) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "caveflyer-%04d.png", n);
        std::error_code error;
        const std::filesystem::path path = dir / name;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
    }
    return {};
}

FrontendHost::FrontendHost(Display& display, const Options& options, std::optional<ScriptFeed> replay)
    : display_(display),
      mouse_(!options.noMouse),
      seed_(options.seed),
      frameLimit_(options.frames),
      input_(Sensitivity{options.mouseSensitivityX, options.mouseSensitivityY}, !replay,
             PadChoices{options.gamepad, options.gamepadDeadZone, options.gamepadQuadratic}, options.bindings),
      fullscreen_(options.fullscreen),
      marker_(options.stickMarker),
      aim_(options.aimMarker),
      pacer_(options.fps),
      recorder_(!options.noMouse) {
    display_.setStickMarker(marker_);
    display_.setAimMarker(aim_);
    if (options.viewScale > 1) view_ = std::make_unique<HighResView>(options.viewScale);
    if (replay) replay_ = std::make_unique<HeadlessHost>(std::move(*replay), options.frames, options.seed, mouse_);
}

double FrontendHost::seedValue(double clockReading) {
    if (replay_) return replay_->seedValue(clockReading);
    return seed_ ? *seed_ : clockReading;
}

void FrontendHost::handle(const InputEvent& e) {
    using Kind = InputEvent::Kind;
    switch (e.kind) {
    case Kind::none:
    case Kind::redraw: break;
    case Kind::quit: requestEnd(ExitKind::windowClosed); break;
    case Kind::focusGained: input_.focusGained(); break;
    case Kind::focusLost: input_.focusLost(); break;
    case Kind::motion: input_.motion(e.dx, e.dy); break;
    case Kind::buttonDown: input_.buttonDown(e.button); break;
    case Kind::buttonUp: input_.buttonUp(e.button); break;
    case Kind::text: input_.text(e.text); break;
    case Kind::padAxis: act(input_.padAxis(e.axis, e.value)); break;
    case Kind::padButtonDown: act(input_.padButton(e.padButton, true)); break;
    case Kind::padButtonUp: input_.padButton(e.padButton, false); break;
    case Kind::padRemoved: input_.padRemoved(); break;
    case Kind::keyDown: act(input_.keyDown(e.keycode, e.modifiers, e.repeat)); break;
    }
    if (input_.captured() != captureShown_) {
        captureShown_ = input_.captured();
        display_.setCapture(captureShown_);
    }
}

void FrontendHost::act(KeyAction::Kind action) {
    switch (action) {
    case KeyAction::Kind::toggleFullscreen:
        display_.toggleFullscreen();
        fullscreen_ = !fullscreen_;
        break;
    case KeyAction::Kind::toggleMarker:
        marker_ = !marker_;
        display_.setStickMarker(marker_);
        break;
    case KeyAction::Kind::toggleAimMarker:
        aim_ = !aim_;
        display_.setAimMarker(aim_);
        break;
    case KeyAction::Kind::screenshot: saveScreenshot(); break;
    case KeyAction::Kind::quickSave:
    case KeyAction::Kind::quickLoad:
        if (!replay_) quickWanted_.push_back(action);
        break;
    case KeyAction::Kind::closeWindow: requestEnd(ExitKind::windowClosed); break;
    default: break;
    }
}

void FrontendHost::pump() {
    InputEvent event;
    while (display_.poll(event)) handle(event);
}

void FrontendHost::saveScreenshot() {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::current_path(error);
    if (error) dir = ".";
    const std::filesystem::path path = firstFreeScreenshot(dir);
    if (path.empty()) {
        std::fprintf(stderr, "caveflyer: no free screenshot name left in %s\n", escaped(dir.string()).c_str());
        return;
    }
    const std::string failure = writeFileAtomically(path.string(), viewPng(view_.get()));
    if (!failure.empty()) {
        std::fprintf(stderr, "caveflyer: %s\n", failure.c_str());
        return;
    }
    std::fprintf(stderr, "caveflyer: screenshot saved to %s\n", escaped(path.string()).c_str());
}

void FrontendHost::requestEnd(ExitKind kind) {
    if (!pendingEnd_) pendingEnd_ = kind;
}

bool FrontendHost::endRequested() {
    if (stopSignal() != 0) requestEnd(ExitKind::interrupted);
    if (display_.lost()) requestEnd(ExitKind::windowClosed);
    return pendingEnd_.has_value();
}

void FrontendHost::endNow() {
    if (*pendingEnd_ == ExitKind::windowClosed) printCreditLine();
    endProgram(*pendingEnd_);
}

void FrontendHost::frameStart(int64_t frame) {
    if (std::string error = recorder_.frameFinished(frame - 1); !error.empty())
        std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
    if (endRequested()) endNow();
    if (!replay_ && frameLimit_ && frame >= *frameLimit_) endProgram(ExitKind::frames);
    display_.frameStarting(frame);
    pump();
    if (endRequested()) endNow();
    quickSaveOrLoad();
    if (replay_) replay_->frameStart(frame);
}

void FrontendHost::quickSaveOrLoad() {
    // Notices go to standard error: standard output is the game's own text, or an output.
    for (const KeyAction::Kind wanted : quickWanted_) {
        if (wanted == KeyAction::Kind::quickSave) {
            quickSave_ = captureState();
            quickSaveRecording_ = recorder_.mark();
            std::fprintf(stderr, "caveflyer: quick save at frame %lld\n", static_cast<long long>(framesStarted));
        } else if (quickSave_) {
            restoreState(*quickSave_);
            recorder_.rewind(*quickSaveRecording_);
            std::fprintf(stderr, "caveflyer: quick load of frame %lld\n", static_cast<long long>(framesStarted));
        } else {
            std::fprintf(stderr, "caveflyer: no quick save to load yet; quick save first\n");
        }
    }
    quickWanted_.clear();
}

void FrontendHost::show(Aim aim) {
    if (view_)
        display_.show(Picture{view_->picture(), view_->width(), view_->height(), aim});
    else
        display_.show(Picture{frameBuffer, screenWidth, screenHeight, aim});
}

void FrontendHost::viewRenderStarts() {
    if (view_) view_->renderStarts();
    if (aim_) aimPredictor_.renderStarts();
}

void FrontendHost::viewRendered() {
    if (view_) view_->rendered();
}

void FrontendHost::present() {
    // Once the session is to end, the rest of the frame runs at full speed, unseen.
    if (endRequested()) return;
    const int64_t now = display_.now();
    const int64_t wake = pacer_.wakeTime(now);
    // Shown as a render starts, before the pace's wait: the player looks at it through
    // the wait, and a key pressed then is read at the next frame, against the render about
    // to be drawn, whose centre the aim marker shows.
    show(aim_ ? aimPredictor_.aim() : Aim::clear);
    if (wake > now) display_.sleepUntil(wake);
    pump();
}

void FrontendHost::waitInput() {
    // A wait ends the program where the replay's wait, finding no key, ends it too.
    if (endRequested()) endNow();
    // A key now answers the wait, not the gun: the aim marker shows no target.
    input_.setWaiting(true);
    struct Done {
        LiveInput& input;
        ~Done() { input.setWaiting(false); }
    } done{input_};
    show(Aim::clear);
    pump();
    if (endRequested()) endNow();
    if (replay_) {
        replay_->waitInput();
        return;
    }
    while (!keyboardHasKey()) {
        if (endRequested()) endNow();
        if (display_.injectNext()) {
            pump();
            continue;
        }
        InputEvent event;
        // Sleeps in the window system until something happens; now and then the picture is
        // put up again in case the window system lost it.
        if (!display_.wait(event, 250)) {
            show(Aim::clear);
            continue;
        }
        handle(event);
        if (event.kind == InputEvent::Kind::redraw) show(Aim::clear);
        pump();
    }
}

void FrontendHost::mouseRead(const MouseState& state) { recorder_.mouseRead(framesStarted - 1, state); }

void FrontendHost::keyTaken(const std::string& key, KeyUse use) { recorder_.keyTaken(framesStarted - 1, key, use); }

int runFrontend(const Options& options, std::optional<ScriptFeed> replay, Display& display, LiveEnd* end) {
    pointerInstall(!options.noMouse);
    keyboardClear();
    FrontendHost frontend(display, options, std::move(replay));
    if (!options.recordPath.empty())
        if (const std::string error = frontend.recorder().streamTo(options.recordPath); !error.empty()) {
            std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
            return 1;
        }
    catchStopSignals();
    const ExitKind kind = runProgram(frontend, startUp);
    if (end) *end = {frontend.fullscreen(), frontend.stickMarker(), frontend.aimMarker()};
    std::fflush(stdout);
    frontend.recorder().finish(framesStarted, kind);

    const int status = writeRunOutputs(options, kind, frontend.recorder().text(), frontend.view());
    return status == 0 && kind == ExitKind::interrupted ? stopStatus() : status;
}
