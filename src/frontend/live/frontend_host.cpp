#include "frontend/live/frontend_host.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/frame_loop.h"
#include "game/startup.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "targets/targets.h"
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

// `when` must be on the scale of now(), the steady clock's own epoch; a moment already past
// returns at once.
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
    // time_t holds whole seconds here, so the rest is added back: 01:02:03.5 becomes 3600 + 120 +
    // 3 + 0.5 = 3723.5.
    const double fraction = duration<double>(now - system_clock::from_time_t(t)).count();
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
    // to_time_t may round up, which makes the fraction negative; just before midnight the sum
    // could then fall below 0.
    return static_cast<float>(seconds < 0.0 ? 0.0 : seconds);
}

// Takes the lowest unused number, so a deleted screenshot's name is used again. symlink_status
// does not follow links, so a dangling link still counts as taken.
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

namespace {
// Without a mouse the game only asks for a typed line, where Backspace, P and H are the
// game's characters; a replay has nothing to rewind.
KeyBindings liveBindings(const Options& options, bool replay) {
    KeyBindings bindings = options.bindings;
    if (options.noMouse || replay) bindings.keys[static_cast<int>(BindAction::rewind)].clear();
    if (options.noMouse)
        for (const BindAction a : {BindAction::pause, BindAction::help}) bindings.keys[static_cast<int>(a)].clear();
    return bindings;
}
}  // namespace

FrontendHost::FrontendHost(Display& display, const Options& options, std::optional<ScriptFeed> replay)
    : display_(display),
      mouse_(!options.noMouse),
      seed_(options.seed),
      frameLimit_(options.frames),
      input_(Sensitivity{options.mouseSensitivityX, options.mouseSensitivityY}, !replay,
             PadChoices{options.gamepad, options.gamepadDeadZone, options.gamepadQuadratic},
             liveBindings(options, replay.has_value())),
      fullscreen_(options.fullscreen),
      marker_(options.stickMarker),
      aim_(options.aimMarker),
      pacer_(options.fps),
      recorder_(!options.noMouse),
      pauseOnFocusLoss_(display.pausesOnFocusLoss()),
      rewindEnabled_(!replay && !options.noMouse),
      copilot_(options.copilotArrows || options.copilotRadar || options.copilotWarning || options.copilotHints),
      parts_{options.copilotArrows, options.copilotRadar, options.copilotWarning, options.copilotHints} {
    cardShown_ = options.firstRunCard && !replay;
    display_.setStickMarker(marker_);
    display_.setAimMarker(aim_);
    if (options.viewScale > 1) view_ = std::make_unique<HighResView>(options.viewScale);
    if (replay) replay_ = std::make_unique<HeadlessHost>(std::move(*replay), options.frames, options.seed, mouse_);
}

// In a replay the headless host decides the seed; otherwise a seed from the options goes before
// the clock.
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
    case Kind::focusLost:
        input_.focusLost();
        // Nobody at the stick: the game holds (not on the end screen, which waits anyway).
        if (pauseOnFocusLoss_ && !waiting_) paused_ = true;
        rewindHeld_ = false;  // the key's release goes to another window
        break;
    case Kind::motion: input_.motion(e.dx, e.dy); break;
    case Kind::buttonDown:
        // A click on a paused window goes on, and does nothing else.
        if (paused_) {
            paused_ = false;
            break;
        }
        input_.buttonDown(e.button);
        break;
    case Kind::buttonUp: input_.buttonUp(e.button); break;
    case Kind::text: input_.text(e.text); break;
    case Kind::padAxis: act(input_.padAxis(e.axis, e.value)); break;
    case Kind::padButtonDown: act(input_.padButton(e.padButton, true)); break;
    case Kind::padButtonUp: input_.padButton(e.padButton, false); break;
    case Kind::padRemoved: input_.padRemoved(); break;
    case Kind::keyDown:
        // Esc leaves from a pause too, through the game as it always does.
        if (paused_ && e.keycode == keycode::escape && !e.repeat) {
            paused_ = false;
            input_.setHeld(false);
        }
        act(input_.keyDown(e.keycode, e.modifiers, e.repeat));
        break;
    case Kind::keyUp:
        if (input_.keyUp(e.keycode, e.modifiers) == KeyAction::Kind::rewind) rewindHeld_ = false;
        break;
    }
    // The card goes away at the player's first key or click.
    if (cardShown_ && (e.kind == Kind::keyDown || e.kind == Kind::buttonDown || e.kind == Kind::padButtonDown)) {
        cardShown_ = false;
        cardSeen_ = true;
        display_.cardPutAway();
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
        display_.markersToggled(marker_, aim_);
        break;
    case KeyAction::Kind::toggleAimMarker:
        aim_ = !aim_;
        display_.setAimMarker(aim_);
        display_.markersToggled(marker_, aim_);
        break;
    case KeyAction::Kind::screenshot: saveScreenshot(); break;
    case KeyAction::Kind::quickSave:
    case KeyAction::Kind::quickLoad:
        if (!replay_) quickWanted_.push_back(action);
        break;
    case KeyAction::Kind::closeWindow: requestEnd(ExitKind::windowClosed); break;
    case KeyAction::Kind::pause:
        if (!waiting_) paused_ = !paused_;
        break;
    case KeyAction::Kind::rewind:
        if (rewindEnabled_ && !rewindHeld_) {
            rewindHeld_ = true;
            rewindNext_ = 0;  // the first step at once
        }
        break;
    case KeyAction::Kind::help:
        // The press that brings the card back is not the one that puts it away.
        cardShown_ = !cardShown_;
        if (!cardShown_) {
            cardSeen_ = true;
            display_.cardPutAway();
        }
        return;
    default: break;
    }
}

void FrontendHost::pump() {
    // One event object serves the whole loop, so poll must set every field its kind uses or a
    // value from the event before remains.
    InputEvent event;
    while (display_.poll(event)) handle(event);
}

void FrontendHost::saveScreenshot() {
    std::error_code error;
    std::filesystem::path dir = std::filesystem::current_path(error);
    if (error) dir = ".";
    const std::filesystem::path path = firstFreeScreenshot(dir);
    if (path.empty()) {
        announce("no free screenshot name left in " + escaped(dir.string()), "no free screenshot name left here");
        return;
    }
    const std::string failure = writeFileAtomically(path.string(), viewPng(view_.get()));
    if (!failure.empty()) {
        announce(failure, "screenshot not saved: " + failure);
        return;
    }
    announce("screenshot saved to " + escaped(path.string()), "screenshot saved to " + path.filename().string());
}

void FrontendHost::notice(const std::string& text) {
    notices_.push_back({text, display_.now() + 3'000'000'000});
    while (notices_.size() > 4) notices_.pop_front();
}

void FrontendHost::requestEnd(ExitKind kind) {
    // The first reason wins: a stop signal that comes after the window was closed does not change
    // the exit kind.
    if (!pendingEnd_) pendingEnd_ = kind;
}

// Besides reading the stored request, this turns a stop signal or a lost display into one, so it
// has to be called regularly to notice them.
bool FrontendHost::endRequested() {
    if (stopSignal() != 0) requestEnd(ExitKind::interrupted);
    if (display_.lost()) requestEnd(ExitKind::windowClosed);
    return pendingEnd_.has_value();
}

// Call only after endRequested returned true, since pendingEnd_ is dereferenced unchecked.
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
    holdWhilePaused();
    rewindWhileHeld();
    quickSaveOrLoad();
    keepRewindPoint();
    if (replay_) replay_->frameStart(frame);
}

void FrontendHost::holdWhilePaused() {
    if (!paused_) return;
    input_.setHeld(true);
    while (paused_) {
        if (endRequested()) endNow();
        showWith(Aim::clear, false);
        // The test hook's next events come at once: its frames do not pass in a pause.
        if (display_.injectNext()) {
            pump();
            continue;
        }
        InputEvent event;
        if (display_.wait(event, 250)) {
            handle(event);
            pump();
        }
    }
    endHold();
}

void FrontendHost::endHold() {
    input_.setHeld(false);
    if (input_.captured() != captureShown_) {
        captureShown_ = input_.captured();
        display_.setCapture(captureShown_);
    }
}

bool FrontendHost::rewindStep() {
    rewindNext_ = display_.now() + rewindStepNs;
    if (ring_.empty()) return false;
    const RewindPoint& point = ring_.back();
    restoreState(point.state, false);
    recorder_.rewind(point.recording);
    // The oldest stays: holding on, the game rests there.
    if (ring_.size() > 1) ring_.pop_back();
    return true;
}

void FrontendHost::rewindWhileHeld() {
    if (!rewindHeld_) return;
    input_.setHeld(true);
    while (rewindHeld_) {
        if (endRequested()) endNow();
        if (display_.now() >= rewindNext_) rewindStep();
        showWith(Aim::clear, false);
        // The test hook: a step of the hold between its frames.
        if (display_.injectNext()) {
            pump();
            rewindNext_ = 0;
            continue;
        }
        InputEvent event;
        const int64_t left = rewindNext_ - display_.now();
        if (left > 0 && display_.wait(event, static_cast<int>((left + 999'999) / 1'000'000))) {
            handle(event);
            pump();
        }
    }
    endHold();
    announce("rewound to frame " + std::to_string(framesStarted));
}

void FrontendHost::keepRewindPoint() {
    if (!rewindEnabled_) return;
    // Points past the one play goes on from (after a load or a rewind) are another past.
    while (!ring_.empty() && stateFrame(ring_.back().state) > framesStarted) ring_.pop_back();
    if (framesStarted % rewindEvery != 0) return;
    if (!ring_.empty() && stateFrame(ring_.back().state) == framesStarted) return;
    if (!world_) world_ = captureWorld();
    ring_.push_back({SaveState{world_, capturePlay()}, recorder_.mark()});
    while (ring_.size() > static_cast<size_t>(rewindPoints)) ring_.pop_front();
}

void FrontendHost::loadFromWait() {
    const bool load = std::find(quickWanted_.begin(), quickWanted_.end(), KeyAction::Kind::quickLoad) != quickWanted_.end();
    if (load && quickSave_) {
        // A save asked for on the end screen would save the screen's wait: only the load.
        quickWanted_.clear();
        quickLoad();
        throw ResumeAtFrameStart{};
    }
    if (load) {
        std::erase(quickWanted_, KeyAction::Kind::quickLoad);
        quickLoad();
    }
    if (rewindHeld_ && rewindStep()) {
        // The hold goes on from the frame start, a step at a time.
        throw ResumeAtFrameStart{};
    }
}

namespace {
FrontendHost* liveFrontend = nullptr;

void liveEntry() {
    bool started = false;
    for (;;) {
        try {
            if (!started) {
                started = true;
                startUp();
            } else {
                mainLoop();
            }
            return;
        } catch (const FrontendHost::ResumeAtFrameStart&) {
            // The state is a frame start's: the main loop takes it from there.
        }
    }
}
}  // namespace

ExitKind runLive(FrontendHost& frontend) {
    FrontendHost* previous = liveFrontend;
    liveFrontend = &frontend;
    const ExitKind kind = runProgram(frontend, liveEntry);
    liveFrontend = previous;
    return kind;
}

void FrontendHost::quickSaveOrLoad() {
    for (const KeyAction::Kind wanted : quickWanted_) {
        if (wanted == KeyAction::Kind::quickSave) {
            quickSave_ = captureState();
            quickSaveRecording_ = recorder_.mark();
            announce("quick save at frame " + std::to_string(framesStarted));
        } else {
            quickLoad();
        }
    }
    quickWanted_.clear();
}

void FrontendHost::quickLoad() {
    if (!quickSave_) {
        announce("no quick save to load yet; quick save first", "no quick save to load yet: F5 saves");
        return;
    }
    restoreState(*quickSave_);
    recorder_.rewind(*quickSaveRecording_);
    announce("quick load of frame " + std::to_string(framesStarted));
}

void FrontendHost::announce(const std::string& line, const std::string& shown) {
    std::fprintf(stderr, "caveflyer: %s\n", line.c_str());
    notice(shown);
}

void FrontendHost::show(Aim aim) { showWith(aim, !waiting_); }

void FrontendHost::fillOverlay(bool playing) {
    OverlayContent& c = overlay_;
    const int64_t now = display_.now();
    while (!notices_.empty() && notices_.front().until <= now) notices_.pop_front();
    c.notices.clear();
    for (const Notice& n : notices_) c.notices.push_back(n.text);
    c.bannerTitle.clear();
    c.bannerLines.clear();
    c.endOffers.clear();
    c.card.clear();
    if (paused_) {
        c.bannerTitle = "Paused";
        c.bannerLines = {"P or a click: go on", "hold Backspace: rewind", "Esc: quit"};
    } else if (rewindHeld_) {
        c.bannerTitle = "Rewinding";
        c.bannerLines = {"let go of Backspace to fly on"};
    }
    const bool touch = display_.touch();
    if (waiting_ && !replay_) {
        c.endOffers.push_back(touch ? "any button: fly again   Menu, Quit: quit" : "any key: new game   Esc: quit");
        std::string offers;
        if (rewindEnabled_ && !ring_.empty()) offers = "Backspace: rewind";
        if (quickSave_) offers += std::string(offers.empty() ? "" : "   ") + "F9: quick load";
        if (!offers.empty()) c.endOffers.push_back(offers);
    }
    if (cardShown_ && touch)
        c.card = {"caveflyer: how to fly",
                  "Drag on the stick's half: turn and fly",
                  "Climb first, until the floor shows",
                  "at the centre; Descend goes down",
                  "Red targets: follow the arrows",
                  "and the radar at the corner",
                  "Fire when the cross is green",
                  "Menu: turn and step, quit",
                  "Leave the page: it pauses",
                  "Help: this card   a touch: fly"};
    else if (cardShown_)
        c.card = {"caveflyer: how to fly",
                  "Mouse up/down: forward/back, left/right: turn",
                  "Right button: climb   left button: descend",
                  "Targets are red: follow the arrows and radar",
                  "Climb until the floor shows at the centre,",
                  "turn onto a target: fire when the cross is green",
                  "Space: fire   P: pause   Backspace: rewind",
                  "F5/F9: quick save/load   Esc: quit",
                  "H: this card   any key: fly"};
    c.copilot = copilot_ && playing && !paused_ && !rewindHeld_;
    c.parts = parts_;
    c.targets.clear();
    if (c.copilot) {
        for (int i = 0; i <= targetCount && i < 11; ++i)
            c.targets.push_back(targetFromCraft(posX, posY, heading, targets[i].x, targets[i].y));
        c.floorMargin = floorMarginOf(floorRowAhead);
        c.ceilingMargin = ceilingMarginOf(altitude);
        // Targets lie on the floor, and at the start height the centre looks past its far
        // edge: some 20 climb steps (2 each, from -7) bring the floor to the centre.
        c.hint = copilotHint(c, aim_ && aimPredictor_.aim() == Aim::onTarget, eyeHeight >= 33);
    }
}

void FrontendHost::showWith(Aim aim, bool markers) {
    fillOverlay(markers);
    const OverlayContent* overlay = &overlay_;
    if (view_)
        display_.show(Picture{view_->picture(), view_->width(), view_->height(), aim, markers, overlay});
    else
        display_.show(Picture{frameBuffer, screenWidth, screenHeight, aim, markers, overlay});
}

void FrontendHost::viewRenderStarts() {
    if (view_) view_->renderStarts();
    // The private render is skipped while the marker is off, as nothing would show its result.
    if (aim_) aimPredictor_.renderStarts();
}

void FrontendHost::viewRendered() {
    if (view_) view_->rendered();
}

void FrontendHost::present() {
    // Once the session is to end, the rest of the frame runs at full speed, unseen.
    if (endRequested()) return;
    const int64_t now = display_.now();
    // The wake time is fixed before the picture is shown, so the time spent showing comes out of
    // the wait: with 12 ms left and 5 ms of drawing, the sleep lasts 7 ms.
    const int64_t wake = pacer_.wakeTime(now);
    // Shown as a render starts, before the pace's wait: the player looks at it through
    // the wait, and a key pressed then is read at the next frame, against the render about
    // to be drawn, whose centre the aim marker shows.
    show(aim_ ? aimPredictor_.aim() : Aim::clear);
    if (wake > now) display_.sleepUntil(wake);
    // Collects the events that arrived during the sleep, so they do not have to wait for the next
    // frame start.
    pump();
}

void FrontendHost::waitInput() {
    // A wait ends the program where the replay's wait, finding no key, ends it too.
    if (endRequested()) endNow();
    // A key now answers the wait, not the gun: the aim marker shows no target.
    input_.setWaiting(true);
    waiting_ = true;
    struct Done {
        FrontendHost& host;
        ~Done() {
            host.input_.setWaiting(false);
            host.input_.setGuarded(false);
            host.waiting_ = false;
            if (!host.replay_) host.display_.endScreen(false);
        }
    } done{*this};
    if (!replay_) display_.endScreen(true);
    if (replay_) {
        show(Aim::clear);
        pump();
        if (endRequested()) endNow();
        replay_->waitInput();
        return;
    }
    // Keys pressed or held from before the screen showed do not answer it: for a moment
    // none does. The one that does reaches the game when it is taken, so the recording
    // has it at the frame the game read it.
    input_.setGuarded(true);
    const int64_t open = display_.now() + endScreenGuardNs;
    show(Aim::clear);
    pump();
    loadFromWait();
    while (display_.now() < open) {
        if (endRequested()) endNow();
        InputEvent event;
        const int64_t left = open - display_.now();
        if (display_.wait(event, static_cast<int>(std::max<int64_t>(1, (left + 999'999) / 1'000'000)))) {
            handle(event);
            pump();
            loadFromWait();
        }
        show(Aim::clear);
    }
    input_.setGuarded(false);
    while (!keyboardHasKey()) {
        if (endRequested()) endNow();
        if (display_.injectNext()) {
            pump();
            loadFromWait();
            continue;
        }
        InputEvent event;
        // Sleeps in the window system until something happens; now and then the picture is
        // put up again in case the window system lost it, and the notices go.
        if (!display_.wait(event, 250)) {
            show(Aim::clear);
            continue;
        }
        handle(event);
        pump();
        loadFromWait();
        show(Aim::clear);
    }
}

// framesStarted already counts the running frame, so its index is one less.
void FrontendHost::mouseRead(const MouseState& state) { recorder_.mouseRead(framesStarted - 1, state); }

void FrontendHost::keyTaken(const std::string& key, KeyUse use) { recorder_.keyTaken(framesStarted - 1, key, use); }

int runFrontend(const Options& options, std::optional<ScriptFeed> replay, Display& display, LiveEnd* end,
                const std::vector<std::string>& notices) {
    pointerInstall(!options.noMouse);
    keyboardClear();
    FrontendHost frontend(display, options, std::move(replay));
    for (const std::string& n : notices) frontend.notice(n);
    if (!options.recordPath.empty())
        if (const std::string error = frontend.recorder().streamTo(options.recordPath); !error.empty()) {
            std::fprintf(stderr, "caveflyer: %s\n", error.c_str());
            return 1;
        }
    catchStopSignals();
    const ExitKind kind = runLive(frontend);
    if (end) *end = {frontend.fullscreen(), frontend.stickMarker(), frontend.aimMarker(), frontend.cardSeen()};
    std::fflush(stdout);
    frontend.recorder().finish(framesStarted, kind);

    const int status = writeRunOutputs(options, kind, frontend.recorder().text(), frontend.view());
    return status == 0 && kind == ExitKind::interrupted ? stopStatus() : status;
}
