/*
 * Queues keys from the frontend and hands them to the game in order of arrival. Reads either
 * return at once or ask the host for input until a key is there, and each key taken is reported to
 * the host with its use.
 */
#include "platform/keyboard.h"

#include <deque>

#include "platform/host.h"
#include "platform/text.h"

namespace {
std::deque<std::string> keyBuffer;

std::string take() {
    // An empty string can only mean an empty queue, because keyboardPush refuses empty keys.
    if (keyBuffer.empty()) return "";
    std::string key = std::move(keyBuffer.front());
    keyBuffer.pop_front();
    return key;
}

std::string awaitKey() {
    std::string key = take();
    // Loops because waitInput may return without having queued a key.
    while (key.empty()) {
        host().waitInput();
        key = take();
    }
    return key;
}
}  // namespace

std::string readKey() {
    std::string key = take();
    if (!key.empty()) host().keyTaken(key, KeyUse::frame);
    return key;
}

void flushKeys() { keyBuffer.clear(); }

std::string waitKey() {
    std::string key = awaitKey();
    host().keyTaken(key, KeyUse::answeredWait);
    return key;
}

std::string readLine() {
    printText("? ");
    std::string line;
    for (;;) {
        const std::string key = awaitKey();
        host().keyTaken(key, KeyUse::answeredWait);
        if (key == "\r" || key == "\n") break;
        if (key == "\b") {
            if (!line.empty()) {
                line.pop_back();
                // Printing the blank moves the cursor right again, hence the second step back.
                moveTextCursor(textRow, textColumn - 1);
                printText(" ");
                moveTextCursor(textRow, textColumn - 1);
            }
            continue;
        }
        // Two-byte scan code keys and control characters are ignored; bytes 128..255 pass because
        // of the unsigned cast.
        if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 && key[0] != 127) {
            line += key;
            printText(key);
        }
    }
    printText("", true);
    return line;
}

void keyboardPush(const std::string& key) {
    if (!key.empty()) keyBuffer.push_back(key);
}

bool keyboardHasKey() { return !keyBuffer.empty(); }

void keyboardClear() { keyBuffer.clear(); }

std::string scanCodeKey(int code) { return std::string(1, '\0') + static_cast<char>(code); }
