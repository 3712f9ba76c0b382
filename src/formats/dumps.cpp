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

void write(JsonWriter& json, const ScreenPoint& p) {
    json.beginObject();
    field(json, "x", p.x);
    field(json, "y", p.y);
    json.endObject();
}

void write(JsonWriter& json, const Target& t) {
    json.beginObject();
    field(json, "x", t.x);
    field(json, "y", t.y);
    field(json, "dx", t.dx);
    field(json, "dy", t.dy);
    json.endObject();
}

void write(JsonWriter& json, const TerrainSample& s) {
    json.beginObject();
    field(json, "floorHeight", s.floorHeight);
    field(json, "floorColour", s.floorColour);
    field(json, "ceilingHeight", s.ceilingHeight);
    field(json, "ceilingColour", s.ceilingColour);
    json.endObject();
}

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

std::vector<std::pair<std::string_view, double>> stateNumbers() {
    std::vector<std::pair<std::string_view, double>> numbers;
#define NUMBER(variable, name, atStart)                                                            \
    [&](const auto& v) {                                                                           \
        if constexpr (std::string_view(name).size() > 0 && std::is_arithmetic_v<std::decay_t<decltype(v)>>) \
            numbers.emplace_back(name, static_cast<double>(v));                                    \
    }(variable);
    GAME_PLAY_STATE(NUMBER)
#undef NUMBER
    return numbers;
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
