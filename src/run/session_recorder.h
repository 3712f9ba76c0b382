// Writes a window session down as a script that the headless runner plays back to the
// same game state: the seed, the pointer as each frame's read saw it, and the keys in the
// frames the game took them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/host.h"

struct MouseState;

// The script name of a game key ("a", "space", "esc", "f1", ...); nullopt for a key the
// script vocabulary has no name for.
std::optional<std::string> scriptKeyName(const std::string& key);

class SessionRecorder {
public:
    // Without a mouse the replay needs --no-mouse too; the script says so in a comment.
    explicit SessionRecorder(bool mousePresent = true) : mousePresent_(mousePresent) {}

    // `frame` is the main-loop frame running (framesStarted - 1; -1 during start-up).
    void seedUsed(double seed) { seed_ = seed; }
    void mouseRead(int64_t frame, const MouseState& state);
    // The game put the pointer here itself: the replay does the same, so it is the new
    // reference for the next read.
    void positionSet(int x, int y);
    void keyTaken(int64_t frame, const std::string& key, KeyUse use);
    // The program ended with `framesStarted` frames begun. A run cut short (frame limit,
    // closed window) gets a no-op event in its last frame so the replay runs to it too.
    void finish(int64_t framesStarted, ExitKind kind);

    std::string text() const;

private:
    void event(int64_t frame, const std::string& what);

    bool mousePresent_;
    std::optional<double> seed_;
    std::string events_;
    int64_t lastFrame_ = -1;
    int x_ = 320, y_ = 100, buttons_ = 0;  // the pointer as the replay will have it
};
