// Writes a window session down as a script that the headless runner plays back to the
// same game state: the seed, the pointer as each frame's read saw it, and the keys in the
// frames the game took them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/script.h"  // scriptKeyName, by which the recorder writes keys
#include "platform/host.h"
#include "system/recording_stream.h"

struct MouseState;

class SessionRecorder {
public:
    struct Line {
        int64_t frame;
        std::string text;
    };
    // Without a mouse the replay needs --no-mouse too; the script says so in a comment.
    explicit SessionRecorder(bool mousePresent = true) : mousePresent_(mousePresent) {}
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Writes the recording into `path` as the session goes, so that whatever ends the
    // process (a crash, a kill, a lost display) the file holds whole lines only and
    // replays to the last finished frame. The lines of a frame go out in one write when
    // it is finished; a frame without an event gets a no-op line, so the replay runs it
    // too. "" or a message naming the file. The tidy recording of text() replaces the
    // file when the session ends normally.
    std::string streamTo(const std::string& path);
    // Frame `frame` is finished (-1: start-up is, and the seed is known). "" or, once, a
    // message saying why streaming stopped.
    std::string frameFinished(int64_t frame);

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

    // The recording as it stands at a frame start, and back to it: a quick load continues
    // the session from the quick save, and the recording with it (a streamed file is cut
    // back too), so that it replays the session the player kept.
    struct Mark {
        std::optional<double> seed;
        std::string events;
        int64_t lastFrame;
        int x, y, buttons;
        bool headerStreamed;
        int64_t streamedFrame;
        long long streamedBytes;
        std::vector<Line> unstreamed;
    };
    Mark mark() const;
    void rewind(const Mark& mark);

    std::string text() const;
    // What text() would be after finish(framesStarted, ExitKind::windowClosed), while the
    // session goes on: a recording that can be saved at any moment.
    std::string textSoFar(int64_t framesStarted) const;

private:
    void event(int64_t frame, const std::string& what);
    std::string header() const;

    RecordingStream stream_;         // the file streamed into, when open
    std::string streamPath_;
    bool headerStreamed_ = false;
    int64_t streamedFrame_ = -1;     // the last frame with a line in the file
    long long streamedBytes_ = 0;
    std::vector<Line> unstreamed_;   // recorded, not in the file yet, frames never decreasing

    bool mousePresent_;
    std::optional<double> seed_;
    std::string events_;
    int64_t lastFrame_ = -1;
    int x_ = 320, y_ = 100, buttons_ = 0;  // the pointer as the replay will have it
};
