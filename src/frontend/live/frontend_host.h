// The window frontend without the window system: pacing, live input, replay, recording,
// screenshots and the outputs at the end. A Display (SDL in the real program, a fake in
// the tests) shows the picture and hands over decoded events.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "system/terminal.h"
#include "frontend/live/aim_marker.h"
#include "frontend/live/frame_pacer.h"
#include "frontend/live/live_input.h"
#include "frontend/live/overlay.h"
#include "run/high_res_view.h"
#include "run/headless_host.h"
#include "run/options.h"
#include "run/run_io.h"
#include "formats/script.h"
#include "formats/save_state.h"
#include "run/session_recorder.h"
#include "platform/host.h"

struct InputEvent {
    enum class Kind {
        none, redraw, quit, focusGained, focusLost, motion, buttonDown, buttonUp, keyDown, text,
        padAxis, padButtonDown, padButtonUp, padRemoved, keyUp
    };
    Kind kind = Kind::none;
    int dx = 0, dy = 0;      // motion, window pixels
    int button = 0;          // buttonDown, buttonUp: 1 left, 2 right, 4 middle
    PadAxis axis = PadAxis::leftX;       // padAxis
    int value = 0;                       // padAxis: -32768 .. 32767
    PadButton padButton = PadButton::a;  // padButtonDown, padButtonUp
    int32_t keycode = 0;     // keyDown, keyUp
    uint16_t modifiers = 0;  // keyDown, keyUp
    bool repeat = false;     // keyDown: the system's key repeat
    std::string text;        // text, UTF-8
};

// Colour indices, row by row: the frame buffer, or the high-res composite.
struct Picture {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    Aim aim = Aim::clear;  // what the aim marker shows over it, when shown
    bool markers = true;   // false: neither marker shows (the end screen)
    const OverlayContent* overlay = nullptr;  // drawn over and beside it; null: nothing
};

class Display {
public:
    virtual ~Display() = default;
    // Puts `picture`, through the colour table as it is now, on the screen.
    virtual void show(const Picture& picture) = 0;
    // A waiting event, without waiting; false when there is none.
    virtual bool poll(InputEvent& event) = 0;
    // Waits up to `timeoutMs` for an event; false when none came.
    virtual bool wait(InputEvent& event, int timeoutMs) = 0;
    virtual void setCapture(bool on) { (void)on; }
    virtual void toggleFullscreen() {}
    // Whether show() draws the stick marker over the picture (never into the frame buffer).
    virtual void setStickMarker(bool on) { (void)on; }
    // Whether show() draws the aim marker over the picture (never into the frame buffer).
    virtual void setAimMarker(bool on) { (void)on; }
    // The test hook: queue the events due at the start of `frame`; during a key wait, the
    // next frame's events at once (false when there are none left).
    virtual void frameStarting(int64_t frame) { (void)frame; }
    virtual bool injectNext() { return false; }
    // The window or its display connection is gone: the session ends as if closed.
    virtual bool lost() { return false; }
    // The first-run card was put away: a frontend without a settings file keeps that.
    virtual void cardPutAway() {}
    // The player toggled a marker: a frontend without a settings file keeps them.
    virtual void markersToggled(bool stick, bool aim) { (void)stick; (void)aim; }
    // The end-of-game screen waits for a key (on), or no longer (off).
    virtual void endScreen(bool on) { (void)on; }
    // The player flies by touch: the card and the offers speak of buttons, not keys.
    virtual bool touch() { return false; }
    // Whether a focus loss pauses the game here; false where the display holds the game
    // through a pause of its own (the page).
    virtual bool pausesOnFocusLoss() { return true; }
    // A steady clock in nanoseconds and a sleep on it; the local time of day for the game.
    virtual int64_t now();
    virtual void sleepUntil(int64_t when);
    virtual float clockSeconds();
};

// Real local time: seconds since midnight.
float localSecondsSinceMidnight();

// caveflyer-0001.png, ...: the first name in `dir` not taken yet; empty when all are.
std::filesystem::path firstFreeScreenshot(const std::filesystem::path& dir);

class FrontendHost : public Host {
public:
    // `replay`: the script to play instead of live input (--replay or --script).
    FrontendHost(Display& display, const Options& options, std::optional<ScriptFeed> replay);

    bool mousePresent() override { return mouse_; }
    double seedValue(double clockReading) override;
    float clockSeconds() override { return display_.clockSeconds(); }
    void frameStart(int64_t frame) override;
    void present() override;
    void waitInput() override;
    void mouseRead(const MouseState& state) override;
    void mousePositionSet(int x, int y) override { recorder_.positionSet(x, y); }
    void keyTaken(const std::string& key, KeyUse use) override;
    void seedUsed(double seed) override { recorder_.seedUsed(seed); }
    bool textShowsColour() override { return terminalShowsColour(); }
    void viewRenderStarts() override;
    void viewRendered() override;

    SessionRecorder& recorder() { return recorder_; }
    // What the player changed while playing, for the settings file.
    bool fullscreen() const { return fullscreen_; }
    bool stickMarker() const { return marker_; }
    bool aimMarker() const { return aim_; }
    // The high-res view; null at --view-scale 1.
    HighResView* view() { return view_.get(); }
    // A line for the player, shown a few seconds over the picture (the caller prints it
    // where it always went too).
    void notice(const std::string& text);
    bool paused() const { return paused_; }
    // Whether the first-run card was put away (it is not shown again by itself).
    bool cardSeen() const { return cardSeen_; }

    // Play from a frame start after a load or rewind on the end screen, whose wait lies
    // deep in the game's sequences; runLive catches it and carries on from there.
    struct ResumeAtFrameStart {};

private:
    void pump();
    void handle(const InputEvent& event);
    // Carries out one of the frontend's own actions (a toggle, a screenshot, the end).
    void act(KeyAction::Kind action);
    // A quit (closed window, Alt+F4, a stop signal) is taken at the next point where the
    // replay of the recording would be too: the start of a frame, or a wait for a key.
    void requestEnd(ExitKind kind);
    bool endRequested();
    [[noreturn]] void endNow();
    void saveScreenshot();
    void show(Aim aim);
    // F5 and F9, taken at the next frame start, where a state is whole.
    void quickSaveOrLoad();
    // Back to the quick save, its recording with it; said where it always is and shown.
    void quickLoad();
    // `line` on standard error (standard output is the game's own text, or an output),
    // and `shown` over the picture a few seconds.
    void announce(const std::string& line, const std::string& shown);
    void announce(const std::string& text) { announce(text, text); }
    // The end of a hold (paused, rewinding): input reaches the game again, and the
    // pointer's capture is shown as it now is.
    void endHold();
    // Held at a frame start while paused: no frame advances, the recording unchanged.
    void holdWhilePaused();
    // Held at a frame start while the rewind key is down, a step back every third of a
    // second of the hold.
    void rewindWhileHeld();
    // Back one point of the ring; false when there is none.
    bool rewindStep();
    // Keeps a point every rewindEvery frames, the last 30 s of play.
    void keepRewindPoint();
    // On the end screen: a quick load or a rewind goes back at once (never returns then).
    void loadFromWait();
    // Shows `picture` with the overlay as it is now.
    void showWith(Aim aim, bool markers);
    void fillOverlay(bool markers);

    struct RewindPoint {
        SaveState state;
        SessionRecorder::Mark recording;
    };

    Display& display_;
    bool mouse_;
    std::optional<double> seed_;
    std::optional<int64_t> frameLimit_;
    std::unique_ptr<HeadlessHost> replay_;  // delivers the script by the headless rules
    LiveInput input_;
    bool captureShown_ = false;
    bool fullscreen_;
    bool marker_;
    bool aim_;
    AimPredictor aimPredictor_;
    FramePacer pacer_;
    SessionRecorder recorder_;
    std::unique_ptr<HighResView> view_;
    std::optional<ExitKind> pendingEnd_;
    // The quick save: the frontend's, never in the game's variables (a replay takes none).
    // Quick saves and loads asked for since the last frame start, in the order asked: a
    // save and a load in one frame are both done, as the player pressed them.
    std::vector<KeyAction::Kind> quickWanted_;
    std::optional<SaveState> quickSave_;
    std::optional<SessionRecorder::Mark> quickSaveRecording_;

    bool pauseOnFocusLoss_;
    bool paused_ = false;
    bool waiting_ = false;      // the game waits for a key (the end screen)
    bool rewindHeld_ = false;
    int64_t rewindNext_ = 0;  // when the hold's next step is due
    bool rewindEnabled_;
    std::deque<RewindPoint> ring_;
    std::shared_ptr<const WorldState> world_;  // one world a session: shared by the ring
    struct Notice {
        std::string text;
        int64_t until;
    };
    std::deque<Notice> notices_;
    bool cardShown_ = false, cardSeen_ = false;
    OverlayContent overlay_;
    bool copilot_;
    CopilotParts parts_;
};

// Runs the game under `frontend` until the program ends, as runProgram does, carrying on
// from a frame start after a load on the end screen.
ExitKind runLive(FrontendHost& frontend);

// How long the end screen ignores every key, and a rewind's step in time and in frames.
constexpr int64_t endScreenGuardNs = 300'000'000;
constexpr int64_t rewindStepNs = 333'333'333;
constexpr int rewindEvery = 10;
constexpr int rewindPoints = 90;  // 30 s of play at 30 frames a second

// What the player left switched at the end of a run.
struct LiveEnd {
    bool fullscreen = false;
    bool stickMarker = true;
    bool aimMarker = true;
    bool cardSeen = false;  // the first-run card was shown and put away
};

// Runs the game on `display`, streaming the recording as it goes, then writes the
// recording and the dumps; returns the exit status (1 when an output could not be
// written, 128 + the signal when a stop signal ended the session). `end`, if given,
// receives the switches.
// `notices` (settings warnings, say) show over the picture as play begins too.
int runFrontend(const Options& options, std::optional<ScriptFeed> replay, Display& display, LiveEnd* end = nullptr,
                const std::vector<std::string>& notices = {});
