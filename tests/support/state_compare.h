// Comparing two state dumps of one session (a live run and its replay): everything but
// what follows the real clock, and, if asked, how the run ended.
#pragma once
#include <string>

#include "json_reader.h"

namespace testjson {

inline bool sameJson(const Value& a, const Value& b, const std::string& where, std::string& diff) {
    if (a.type != b.type || a.flag != b.flag || a.number != b.number || a.text != b.text || a.names != b.names ||
        a.items.size() != b.items.size()) {
        diff = where;
        return false;
    }
    for (size_t i = 0; i < a.items.size(); ++i) {
        const std::string at = where + "/" + (i < a.names.size() ? a.names[i] : std::to_string(i));
        if (!sameJson(a.items[i], b.items[i], at, diff)) return false;
    }
    return true;
}

// The state without what follows the real clock (and, if asked, without the exit kind).
inline Value withoutClock(Value v, bool withExit = true) {
    for (size_t i = v.names.size(); i-- > 0;)
        if (v.names[i] == "framesPerSecond" || v.names[i] == "fpsClock" || (!withExit && v.names[i] == "exit")) {
            v.names.erase(v.names.begin() + static_cast<long>(i));
            v.items.erase(v.items.begin() + static_cast<long>(i));
        }
    return v;
}

}  // namespace testjson
