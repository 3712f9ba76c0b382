// libFuzzer target for the key bindings' parser. Whatever a binding's value holds, it is
// taken whole or refused whole with a one-line printable message; a taken list names
// every key once, each written back by its name to the same key, no key is left standing
// for two actions, and the game's own keys and Esc stand for nothing but their own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/bindings.h"
#include "promise.h"

const char* const fuzzedParser = "parseKeyList";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first line names the action, the rest is the value.
    const size_t newline = all.find('\n');
    const std::string_view name = all.substr(0, std::min(newline, all.size()));
    const std::string_view value = newline == std::string_view::npos ? std::string_view() : all.substr(newline + 1);

    std::string error;
    const std::vector<KeyChord> keys = parseKeyList(value, error);
    if (!error.empty()) {
        check(keys.empty(), "a refused list gave keys", error);
        check(printable(error), "message holds control characters", error);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string again;
        const std::vector<KeyChord> back = parseKeyList(chordName(keys[i]), again);
        check(again.empty() && back.size() == 1 && back[0] == keys[i], "a key's name reads back as another",
              chordName(keys[i]));
        for (size_t j = i + 1; j < keys.size(); ++j) check(!(keys[i] == keys[j]), "a key listed twice");
    }

    KeyBindings bindings;
    const KeyBindings before = bindings;
    const std::string message = applyBinding(bindings, name, value);
    check(printable(message), "message holds control characters", message);
    if (!message.empty()) {
        for (int a = 0; a < bindActionCount; ++a)
            check(bindings.keys[a] == before.keys[a], "a refused binding changed the keys", message);
        return 0;
    }
    for (int a = 0; a < bindActionCount; ++a)
        for (const KeyChord& k : bindings.keys[a]) {
            const std::string_view typed = gameCharacterOf(k);
            check(typed.empty() || typed == bindableActions[a].gameKey, "a game key was bound away", chordName(k));
            for (int b = a + 1; b < bindActionCount; ++b)
                check(std::find(bindings.keys[b].begin(), bindings.keys[b].end(), k) == bindings.keys[b].end(),
                      "a key stands for two actions", chordName(k));
        }
    return 0;
}
