#include "formats/save_state.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "game/state_list.h"
#include "platform/keyboard.h"

namespace {

// The oriented layouts live behind the per-kind pointers; kind 1 points at the first of
// eight contiguous layouts.
uint8_t* blockedLayoutsStart() { return const_cast<uint8_t*>(blockedKindHeights[1]); }
uint8_t* heightWindowsStart() { return const_cast<uint8_t*>(kindHeightWindows[1]); }
constexpr size_t layoutBytes = 8 * 128 * 128;
constexpr size_t windowBytes = 8 * heightWindowBytes;

template <typename T>
void copyValue(T& to, const T& from) {
    if constexpr (std::is_array_v<T>)
        std::memcpy(&to, &from, sizeof(T));
    else
        to = from;
}

}  // namespace

// Each part's variables come from the game's one list of them (game/state_list.h): its
// fields are declared, copied out and copied back from that list, so no variable can be
// saved and not restored. The play part adds the generator and the key buffer, reached
// through their calls; the world part the oriented layouts behind their pointers.
#define WORLD_VARIABLES(X) GAME_WORLD_STATE(X)
#define PLAY_VARIABLES(X) GAME_PLAY_STATE(X)

#define DECLARE_FIELD(name, ...) std::remove_cv_t<decltype(::name)> name;
#define SAVE_FIELD(name, ...) copyValue(to->name, ::name);
#define RESTORE_FIELD(name, ...) copyValue(::name, from.name);

struct WorldState {
    WORLD_VARIABLES(DECLARE_FIELD)
    uint8_t layouts[layoutBytes];
    uint8_t windows[windowBytes];
};

struct PlayState {
    PLAY_VARIABLES(DECLARE_FIELD)
    RandomStream random;
    std::deque<std::string> keys;
};

size_t SaveState::worldBytes() { return sizeof(WorldState); }
size_t SaveState::playBytes() { return sizeof(PlayState); }

std::shared_ptr<const WorldState> captureWorld() {
    auto to = std::make_shared<WorldState>();
    WORLD_VARIABLES(SAVE_FIELD)
    std::memcpy(to->layouts, blockedLayoutsStart(), layoutBytes);
    std::memcpy(to->windows, heightWindowsStart(), windowBytes);
    return to;
}

namespace {
void restoreWorld(const WorldState& from) {
    WORLD_VARIABLES(RESTORE_FIELD)
    std::memcpy(blockedLayoutsStart(), from.layouts, layoutBytes);
    std::memcpy(heightWindowsStart(), from.windows, windowBytes);
}

// Takes keys without telling the frontend: a save state is not the game reading them.
struct QuietHost : Host {
    float clockSeconds() override { return 0.0f; }
    void waitInput() override {}
};

// The key buffer is reachable only through the keyboard's own calls: taken out and put back.
std::deque<std::string> copyKeys() {
    Host& frontend = host();
    QuietHost quiet;
    setHost(&quiet);
    std::deque<std::string> keys;
    while (keyboardHasKey()) keys.push_back(readKey());
    setHost(&frontend);
    for (const std::string& key : keys) keyboardPush(key);
    return keys;
}
}  // namespace

std::shared_ptr<const PlayState> capturePlay() {
    auto to = std::make_shared<PlayState>();
    PLAY_VARIABLES(SAVE_FIELD)
    to->random = gameRandomStream();
    to->keys = copyKeys();
    return to;
}

namespace {
void restorePlay(const PlayState& from) {
    PLAY_VARIABLES(RESTORE_FIELD)
    gameRandomStream() = from.random;
    keyboardClear();
    for (const std::string& key : from.keys) keyboardPush(key);
}
}  // namespace

SaveState captureState() { return SaveState{captureWorld(), capturePlay()}; }

void restoreState(const SaveState& state, bool withWorld) {
    if (withWorld) restoreWorld(*state.world);
    restorePlay(*state.play);
}

int64_t stateFrame(const SaveState& state) { return state.play->framesStarted; }

namespace {

// Plain values go as their bytes, text as its length and characters.
struct ByteWriter {
    std::string out;
    template <typename T>
    void operator()(const T& v) {
        if constexpr (std::is_same_v<T, std::string>) {
            (*this)(static_cast<uint64_t>(v.size()));
            out += v;
        } else {
            static_assert(std::is_trivially_copyable_v<T>);
            out.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
};

struct ByteReader {
    std::string_view in;
    template <typename T>
    void operator()(T& v) {
        if constexpr (std::is_same_v<T, std::string>) {
            uint64_t size = 0;
            (*this)(size);
            if (size > in.size()) throw std::invalid_argument("not a saved state: it is cut short");
            v.assign(in.substr(0, size));
            in.remove_prefix(size);
        } else {
            if (in.size() < sizeof v) throw std::invalid_argument("not a saved state: it is cut short");
            std::memcpy(&v, in.data(), sizeof v);
            in.remove_prefix(sizeof v);
        }
    }
};

// The bytes open with this, then the two parts' sizes, so that a state of another build is refused.
constexpr char bytesMagic[8] = {'c', 'v', 'f', 's', 't', 'a', 't', '1'};

}  // namespace

#define WRITE_FIELD(name, ...) write(from.name);
#define READ_FIELD(name, ...) read(to->name);

std::string stateBytes(const SaveState& state) {
    ByteWriter write;
    write.out.append(bytesMagic, sizeof bytesMagic);
    write(static_cast<uint64_t>(sizeof(WorldState)));
    write(static_cast<uint64_t>(sizeof(PlayState)));
    {
        const WorldState& from = *state.world;
        WORLD_VARIABLES(WRITE_FIELD)
        write(from.layouts);
        write(from.windows);
    }
    const PlayState& from = *state.play;
    PLAY_VARIABLES(WRITE_FIELD)
    write(from.random);
    write(static_cast<uint64_t>(from.keys.size()));
    for (const std::string& key : from.keys) write(key);
    return std::move(write.out);
}

SaveState stateFromBytes(std::string_view bytes) {
    if (bytes.size() < sizeof bytesMagic || bytes.substr(0, sizeof bytesMagic) != std::string_view(bytesMagic, sizeof bytesMagic))
        throw std::invalid_argument("not a saved state");
    ByteReader read{bytes.substr(sizeof bytesMagic)};
    uint64_t worldSize = 0, playSize = 0;
    read(worldSize);
    read(playSize);
    if (worldSize != sizeof(WorldState) || playSize != sizeof(PlayState))
        throw std::invalid_argument("a saved state of another build of the game");
    auto world = std::make_shared<WorldState>();
    {
        WorldState* to = world.get();
        WORLD_VARIABLES(READ_FIELD)
        read(to->layouts);
        read(to->windows);
    }
    auto play = std::make_shared<PlayState>();
    PlayState* to = play.get();
    PLAY_VARIABLES(READ_FIELD)
    read(to->random);
    uint64_t keys = 0;
    read(keys);
    if (keys > read.in.size()) throw std::invalid_argument("not a saved state: it is cut short");
    for (uint64_t i = 0; i < keys; ++i) {
        std::string key;
        read(key);
        to->keys.push_back(std::move(key));
    }
    if (!read.in.empty()) throw std::invalid_argument("not a saved state: bytes left over");
    return SaveState{std::move(world), std::move(play)};
}
