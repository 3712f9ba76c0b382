#include "run/session_recorder.h"

#include <algorithm>
#include <cstdio>

#include "formats/number_text.h"

#include "platform/pointer.h"

namespace {
std::string buttonsName(int buttons) { return std::string(scriptButtonsName(buttons)); }
}  // namespace

void SessionRecorder::event(int64_t frame, const std::string& what) {
    // Frames never decrease in a script.
    frame = std::max<int64_t>({frame, lastFrame_, 0});
    lastFrame_ = frame;
    std::string line = "at " + std::to_string(frame) + " " + what + "\n";
    events_ += line;
    if (stream_.isOpen()) unstreamed_.push_back({frame, std::move(line)});
}

std::string SessionRecorder::streamTo(const std::string& path) {
    stream_.close();
    if (const std::string why = stream_.open(path); !why.empty()) return escaped(path) + ": cannot write: " + why;
    streamPath_ = path;
    return "";
}

std::string SessionRecorder::frameFinished(int64_t frame) {
    if (!stream_.isOpen()) return "";
    std::string chunk;
    if (!headerStreamed_) chunk = header();
    size_t taken = 0;
    // Keys that answered a wait carry the next frame's number: they wait for it.
    int64_t lastFrame = streamedFrame_;
    while (taken < unstreamed_.size() && unstreamed_[taken].frame <= frame) {
        lastFrame = std::max(lastFrame, unstreamed_[taken].frame);
        chunk += unstreamed_[taken++].text;
    }
    // The buttons as they are: a no-op that makes the replay run this frame too.
    if (lastFrame < frame) {
        chunk += "at " + std::to_string(frame) + " buttons " + buttonsName(buttons_) + "\n";
        lastFrame = frame;
    }
    if (chunk.empty()) return "";

    // One write per frame: what is in the file is whole lines, whatever stops the process.
    size_t done = 0;
    const std::string failure = stream_.write(chunk, done);
    if (failure.empty()) {
        unstreamed_.erase(unstreamed_.begin(), unstreamed_.begin() + static_cast<long>(taken));
        streamedBytes_ += static_cast<long long>(done);
        streamedFrame_ = lastFrame;
        headerStreamed_ = true;
        return "";
    }
    // Part of a frame would be half a line: cut it off (a failure here leaves no better
    // choice) and stream no more. The recording is still written whole at the end.
    if (done > 0) stream_.cutTo(streamedBytes_);
    stream_.close();
    unstreamed_.clear();
    return escaped(streamPath_) + ": recording as the session goes stopped: " + failure;
}

void SessionRecorder::mouseRead(int64_t frame, const MouseState& state) {
    if (state.x != x_ || state.y != y_) {
        x_ = state.x;
        y_ = state.y;
        event(frame, "mouse " + std::to_string(x_) + " " + std::to_string(y_));
    }
    const int buttons = (state.left ? 1 : 0) | (state.right ? 2 : 0);
    if (buttons != buttons_) {
        buttons_ = buttons;
        event(frame, std::string("buttons ") + buttonsName(buttons_));
    }
}

void SessionRecorder::positionSet(int x, int y) {
    x_ = x;
    y_ = y;
}

void SessionRecorder::keyTaken(int64_t frame, const std::string& key, KeyUse use) {
    const std::optional<std::string> name = scriptKeyName(key);
    if (!name) return;
    // A key that answered a wait was typed at once in the replay's wait: the next key event.
    event(use == KeyUse::frame ? frame : frame + 1, "key " + *name);
}

void SessionRecorder::finish(int64_t framesStarted, ExitKind kind) {
    // Closed before the tidy recording replaces it: Windows cannot replace an open file.
    stream_.close();
    if (kind == ExitKind::esc || kind == ExitKind::endScreenEsc || kind == ExitKind::noMouse) return;
    const int64_t lastFrame = framesStarted - 1;
    if (lastFrame >= 0 && lastFrame > lastFrame_) event(lastFrame, std::string("buttons ") + buttonsName(buttons_));
}

SessionRecorder::Mark SessionRecorder::mark() const {
    return Mark{seed_, events_, lastFrame_, x_, y_, buttons_, headerStreamed_, streamedFrame_, streamedBytes_, unstreamed_};
}

void SessionRecorder::rewind(const Mark& m) {
    seed_ = m.seed;
    events_ = m.events;
    lastFrame_ = m.lastFrame;
    x_ = m.x;
    y_ = m.y;
    buttons_ = m.buttons;
    if (!stream_.isOpen()) return;
    stream_.cutTo(m.streamedBytes);
    headerStreamed_ = m.headerStreamed;
    streamedFrame_ = m.streamedFrame;
    streamedBytes_ = m.streamedBytes;
    unstreamed_ = m.unstreamed;
}

std::string SessionRecorder::text() const { return header() + events_; }

std::string SessionRecorder::textSoFar(int64_t framesStarted) const {
    std::string out = text();
    const int64_t lastFrame = framesStarted - 1;
    if (lastFrame >= 0 && lastFrame > lastFrame_)
        out += "at " + std::to_string(lastFrame) + " buttons " + buttonsName(buttons_) + "\n";
    return out;
}

std::string SessionRecorder::header() const {
    std::string out;
    if (seed_) {
        char line[64];
        std::snprintf(line, sizeof line, "seed %.17g\n", *seed_);
        out += line;
    }
    if (!mousePresent_) out += "# recorded without a mouse: replay with --no-mouse\n";
    return out;
}
