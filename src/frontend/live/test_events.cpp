/*
 * Turns the text of a test events file into a list of TestEvent values. parseTestEvents goes
 * through the lines, skips blank and comment ones, and splits the rest into words; parseLine
 * checks the words against the event's form and fills one event. Errors travel as strings, empty
 * for success, and the first one ends the parse with its line number in front.
 */
#include "frontend/live/test_events.h"

#include "frontend/live/live_input.h"
#include "formats/number_text.h"
#include "run/options.h"

namespace {

// Splits at blanks and tabs, runs of them counting as one. The words are views into `line`, so
// they are good only while its text lives.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Returns the error message, or an empty string once `e` is filled. After an error `e` may be half
// filled, and the caller drops it. `line` is needed beside its words because typed text keeps its
// own spacing.
std::string parseLine(std::string_view line, const std::vector<std::string_view>& w, TestEvent& e) {
    if (w.size() < 3 || w[0] != "at") return "expected 'at N EVENT'";
    const auto frame = parseInteger(w[1], 0, maxFrameCount);
    if (!frame) return "bad frame number " + quoted(w[1]);
    e.frame = *frame;
    const std::string_view what = w[2];
    // True when exactly n words follow the event's name, which is w[2]. Testing it before reading
    // w[3] and beyond keeps those reads in range.
    auto count = [&](size_t n) { return w.size() == 3 + n; };
    if (what == "focus" || what == "blur" || what == "quit") {
        if (!count(0)) return "unexpected words after " + quoted(what);
        e.kind = what == "focus" ? TestEvent::Kind::focus : what == "blur" ? TestEvent::Kind::blur : TestEvent::Kind::quit;
        return "";
    }
    if (what == "motion") {
        if (!count(2)) return "expected 'motion DX DY'";
        const auto dx = parseInteger(w[3], -100000, 100000), dy = parseInteger(w[4], -100000, 100000);
        if (!dx || !dy) return "bad motion";
        e.kind = TestEvent::Kind::motion;
        e.dx = static_cast<int>(*dx);
        e.dy = static_cast<int>(*dy);
        return "";
    }
    if (what == "press" || what == "release") {
        if (!count(1) || (w[3] != "left" && w[3] != "right" && w[3] != "middle"))
            return "expected '" + std::string(what) + " left|right|middle'";
        e.kind = what == "press" ? TestEvent::Kind::press : TestEvent::Kind::release;
        e.button = w[3] == "left" ? 1 : w[3] == "right" ? 2 : 4;
        return "";
    }
    if (what == "pad") {
        if (count(1) && (w[3] == "attach" || w[3] == "detach")) {
            e.kind = w[3] == "attach" ? TestEvent::Kind::padAttach : TestEvent::Kind::padDetach;
            return "";
        }
        if (count(3) && w[3] == "axis") {
            static constexpr std::pair<std::string_view, PadAxis> axes[] = {{"leftx", PadAxis::leftX},
                                                                            {"lefty", PadAxis::leftY},
                                                                            {"lefttrigger", PadAxis::leftTrigger},
                                                                            {"righttrigger", PadAxis::rightTrigger}};
            for (const auto& [name, axis] : axes)
                if (w[4] == name) {
                    // A trigger rests at one end of its travel, so its values start at 0, while a
                    // stick axis goes both ways: -5 is accepted for leftx and refused for
                    // lefttrigger.
                    const bool trigger = axis == PadAxis::leftTrigger || axis == PadAxis::rightTrigger;
                    const auto v = parseInteger(w[5], trigger ? 0 : -32768, 32767);
                    if (!v) return "bad axis value " + quoted(w[5]);
                    e.kind = TestEvent::Kind::padAxis;
                    e.axis = axis;
                    e.value = static_cast<int>(*v);
                    return "";
                }
            return "unknown axis " + quoted(w[4]);
        }
        if (count(2) && (w[3] == "press" || w[3] == "release")) {
            // A name's place in this list is cast to PadButton below, so the order here must stay
            // that of the enum.
            static constexpr std::string_view names[] = {"a",         "b",          "x",           "y",
                                                         "back",      "guide",      "start",       "leftstick",
                                                         "rightstick", "leftshoulder", "rightshoulder", "dpup",
                                                         "dpdown",    "dpleft",     "dpright"};
            for (size_t i = 0; i < std::size(names); ++i)
                if (w[4] == names[i]) {
                    e.kind = w[3] == "press" ? TestEvent::Kind::padPress : TestEvent::Kind::padRelease;
                    e.padButton = static_cast<PadButton>(i);
                    return "";
                }
            return "unknown pad button " + quoted(w[4]);
        }
        return "expected 'pad attach|detach', 'pad axis AXIS VALUE' or 'pad press|release BUTTON'";
    }
    if (what == "key" || what == "keyup") {
        if (w.size() < 4) return "expected '" + std::string(what) + " NAME'";
        e.kind = what == "key" ? TestEvent::Kind::key : TestEvent::Kind::keyUp;
        e.name = std::string(w[3]);
        // Words are split at blanks, so a key name that holds one is written with '_': "Keypad_8"
        // becomes "Keypad 8".
        for (char& c : e.name)
            if (c == '_') c = ' ';
        // Modifiers may come in any order, and naming one twice changes nothing, as the bits are
        // joined with OR. The word "repeat" is taken only for a key press; after keyup it is an
        // unknown modifier.
        for (size_t i = 4; i < w.size(); ++i) {
            if (w[i] == "ctrl") e.modifiers |= keymod::leftCtrl;
            else if (w[i] == "alt") e.modifiers |= keymod::leftAlt;
            else if (w[i] == "shift") e.modifiers |= keymod::leftShift;
            else if (w[i] == "num") e.modifiers |= keymod::numLock;
            else if (w[i] == "repeat" && e.kind == TestEvent::Kind::key) e.repeat = true;
            else return "unknown modifier " + quoted(w[i]);
        }
        return "";
    }
    if (what == "text") {
        // The words before the event's name are "at" and a number that has parsed, so the first
        // "text" in the line is the name itself. From "at 5 text  a  b" the result is "a  b":
        // leading blanks go, inner ones stay.
        const size_t at = line.find("text") + 4;
        std::string_view rest = line.substr(at);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.empty()) return "expected text";
        e.kind = TestEvent::Kind::text;
        e.text = std::string(rest);
        return "";
    }
    return "unknown event " + quoted(what);
}

}  // namespace

ParsedTestEvents parseTestEvents(std::string_view text) {
    ParsedTestEvents result;
    int number = 0;
    for (const std::string_view line : splitLines(text)) {
        // Skipped lines are counted too, so the number in a message is the line's place in the
        // file.
        ++number;
        const std::vector<std::string_view> w = words(line);
        if (w.empty() || w[0].front() == '#') continue;
        TestEvent e;
        std::string error = parseLine(line, w, e);
        // Equal frames are fine. A falling one is refused because TestDriver moves through the
        // list once, front to back, and would hand the event out late.
        if (error.empty() && !result.events.empty() && e.frame < result.events.back().frame)
            error = "frame numbers must not decrease";
        if (!error.empty()) {
            // One bad line empties the whole list, so a caller never gets the first part of a
            // script beside an error.
            result.events.clear();
            result.error = "line " + std::to_string(number) + ": " + error;
            return result;
        }
        result.events.push_back(std::move(e));
    }
    return result;
}
