#include "formats/dumps.h"

#include <type_traits>

#include "formats/json_writer.h"
#include "game/state_list.h"

namespace {

// A game variable in the dump: numbers and text as they are, points, targets and samples
// as objects with their fields, arrays as (nested) arrays.
void write(JsonWriter& json, int64_t v) { json.value(v); }
void write(JsonWriter& json, int v) { json.value(v); }
void write(JsonWriter& json, double v) { json.value(v); }
void write(JsonWriter& json, const std::string& v) { json.value(std::string_view(v)); }
void write(JsonWriter& json, const ScreenPoint& p);
void write(JsonWriter& json, const Target& t);
void write(JsonWriter& json, const TerrainSample& s);
template <typename T, size_t N>
void write(JsonWriter& json, const T (&values)[N]);

template <typename T>
void field(JsonWriter& json, std::string_view name, const T& v) {
    json.key(name);
    write(json, v);
}

// The parts of each record in the dump, listed once: the JSON writer and the reader of
// the dump's numbers both go through them.
template <typename Part>
void partsOf(const ScreenPoint*, Part part) {
    part("x", &ScreenPoint::x);
    part("y", &ScreenPoint::y);
}
template <typename Part>
void partsOf(const Target*, Part part) {
    part("x", &Target::x);
    part("y", &Target::y);
    part("dx", &Target::dx);
    part("dy", &Target::dy);
}
template <typename Part>
void partsOf(const TerrainSample*, Part part) {
    part("floorHeight", &TerrainSample::floorHeight);
    part("floorColour", &TerrainSample::floorColour);
    part("ceilingHeight", &TerrainSample::ceilingHeight);
    part("ceilingColour", &TerrainSample::ceilingColour);
}
template <typename T>
concept Record = requires(const T* r) { partsOf(r, [](const char*, auto) {}); };

template <Record T>
void writeRecord(JsonWriter& json, const T& r) {
    json.beginObject();
    partsOf(&r, [&](const char* name, auto member) { field(json, name, r.*member); });
    json.endObject();
}
void write(JsonWriter& json, const ScreenPoint& p) { writeRecord(json, p); }
void write(JsonWriter& json, const Target& t) { writeRecord(json, t); }
void write(JsonWriter& json, const TerrainSample& s) { writeRecord(json, s); }

template <typename T, size_t N>
void write(JsonWriter& json, const T (&values)[N]) {
    if constexpr (std::is_integral_v<T>) {
        json.array(values, N);
    } else {
        json.beginArray();
        for (const T& v : values) write(json, v);
        json.endArray();
    }
}

// A table over the angles, with the first angle it starts at.
void angleTable(JsonWriter& json, const int16_t (&values)[angleCount]) {
    json.beginObject();
    field(json, "first", angleFirst);
    field(json, "values", values);
    json.endObject();
}

// The list's forms of a world table.
void writeWorld_plain(JsonWriter& json, const auto& values) { write(json, values); }
void writeWorld_angles(JsonWriter& json, const int16_t (&values)[angleCount]) { angleTable(json, values); }

}  // namespace

std::string stateJson(ExitKind kind) {
    JsonWriter json;
    json.beginObject();
    // Each through a generic lambda, so that a variable the dump leaves out needs no writer.
#define DUMP_PLAY(variable, name, atStart)                                  \
    [&](const auto& v) {                                                    \
        if constexpr (std::string_view(name).size() > 0) field(json, name, v); \
    }(variable);
    GAME_PLAY_STATE(DUMP_PLAY)
#undef DUMP_PLAY
    field(json, "exit", std::string(exitKindName(kind)));
    json.endObject();
    return json.finish();
}

namespace {
// Each of the dump's numbers for an agent, in the dump's order: `number(name, part, count,
// valueAt)` (part "" for a number of its own) for every single number, every part of a point or record (name.part), and every
// part of a table of records (name.part, a value a slot). Text and the tables of numbers
// stay in the dump.
template <typename Number>
void eachNumber(Number number) {
    auto of = [&](const char* name, const auto& v) {
        using T = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_arithmetic_v<T>) {
            number(name, "", 1, [&](int) { return static_cast<double>(v); });
        } else if constexpr (Record<T>) {
            partsOf(&v, [&](const char* part, auto member) {
                number(name, part, 1, [&](int) { return static_cast<double>(v.*member); });
            });
        } else if constexpr (std::is_array_v<T> && Record<std::remove_extent_t<T>>) {
            partsOf(&v[0], [&](const char* part, auto member) {
                number(name, part, static_cast<int>(std::extent_v<T>),
                       [&](int i) { return static_cast<double>(v[i].*member); });
            });
        }
    };
#define NUMBERS(variable, name, atStart)                       \
    if constexpr (std::string_view(name).size() > 0) of(name, variable);
    GAME_PLAY_STATE(NUMBERS)
#undef NUMBERS
}
}  // namespace

const std::vector<StateNumber>& stateNumberNames() {
    static const std::vector<StateNumber> names = [] {
        std::vector<StateNumber> all;
        eachNumber([&](const char* name, const char* part, int count, auto) {
            all.push_back({*part ? std::string(name) + "." + part : std::string(name), count});
        });
        return all;
    }();
    return names;
}

size_t stateNumberValues() {
    static const size_t values = [] {
        size_t total = 0;
        for (const StateNumber& n : stateNumberNames()) total += static_cast<size_t>(n.count);
        return total;
    }();
    return values;
}

void readStateNumbers(double* out) {
    eachNumber([&](const char*, const char*, int count, auto valueAt) {
        for (int i = 0; i < count; ++i) *out++ = valueAt(i);
    });
}

std::string worldJson() {
    JsonWriter json;
    json.beginObject();
#define DUMP_WORLD(variable, name, form)                 \
    [&](const auto& v) {                                 \
        if constexpr (std::string_view(name).size() > 0) { \
            json.key(name);                              \
            writeWorld_##form(json, v);                  \
        }                                                \
    }(variable);
    GAME_WORLD_STATE(DUMP_WORLD)
#undef DUMP_WORLD
    json.endObject();
    return json.finish();
}
