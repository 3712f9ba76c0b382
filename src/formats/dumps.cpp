#include "formats/dumps.h"

#include "cockpit/panel.h"
#include "game/altitude.h"
#include "game/controls.h"
#include "game/crash.h"
#include "game/terrain_test.h"
#include "game/variables.h"
#include "formats/json_writer.h"
#include "palette/palette.h"
#include "platform/screen.h"
#include "render/render_view.h"
#include "targets/targets.h"
#include "world/height_maps.h"
#include "world/tables.h"
#include "world/terrain.h"
#include "world/tile_map.h"

namespace {

void point(JsonWriter& json, std::string_view name, const ScreenPoint& p) {
    json.key(name);
    json.beginObject();
    json.key("x");
    json.value(p.x);
    json.key("y");
    json.value(p.y);
    json.endObject();
}

template <typename T, size_t N>
void list(JsonWriter& json, std::string_view name, const T (&values)[N]) {
    json.key(name);
    json.array(values, N);
}

template <typename T, size_t Rows, size_t Columns>
void grid(JsonWriter& json, std::string_view name, const T (&values)[Rows][Columns]) {
    json.key(name);
    json.beginArray();
    for (size_t r = 0; r < Rows; ++r) json.array(values[r], Columns);
    json.endArray();
}

void angleTable(JsonWriter& json, std::string_view name, const int16_t (&values)[angleCount]) {
    json.key(name);
    json.beginObject();
    json.key("first");
    json.value(angleFirst);
    list(json, "values", values);
    json.endObject();
}

}  // namespace

std::string stateJson(ExitKind kind) {
    JsonWriter json;
    json.beginObject();
    auto number = [&](std::string_view name, auto v) {
        json.key(name);
        json.value(v);
    };
    auto text = [&](std::string_view name, const std::string& v) {
        json.key(name);
        json.value(std::string_view(v));
    };

    number("posX", posX);
    number("posY", posY);
    number("heading", heading);
    number("turnStep", turnStep);
    number("eyeHeight", eyeHeight);
    number("ceilingOffset", ceilingOffset);
    number("detailLevel", detailLevel);
    number("detailStep", detailStep);
    number("radarOn", radarOn);
    number("autoAltitude", autoAltitude);
    number("paletteChoice", paletteChoice);
    number("targetCount", targetCount);
    number("fireCooldown", fireCooldown);
    number("hitTarget", hitTarget);
    number("missionComplete", missionComplete);
    text("messageText", messageText);
    number("messageTimer", messageTimer);
    number("altitude", altitude);
    text("keyPressed", keyPressed);
    number("statusCounter", statusCounter);
    number("fpsFrameCount", fpsFrameCount);
    number("framesPerSecond", framesPerSecond);
    number("fpsClock", fpsClock);
    text("endLine1", endLine1);
    text("endLine2", endLine2);
    text("endLine3", endLine3);

    number("leftButton", leftButton);
    number("rightButton", rightButton);
    number("mouseX", mouseX);
    number("mouseY", mouseY);
    number("turnRate", turnRate);
    number("speedInput", speedInput);
    number("speed", static_cast<double>(speed));
    number("candidateX", candidateX);
    number("candidateY", candidateY);
    number("crashFrame", crashFrame);
    number("floorRowAhead", floorRowAhead);
    point(json, "playerBlip", playerBlip);
    point(json, "needleTail", needleTail);
    point(json, "needleTip", needleTip);

    json.key("targets");
    json.beginArray();
    for (const Target& t : targets) {
        json.beginObject();
        json.key("x");
        json.value(t.x);
        json.key("y");
        json.value(t.y);
        json.key("dx");
        json.value(t.dx);
        json.key("dy");
        json.value(t.dy);
        json.endObject();
    }
    json.endArray();

    json.key("lastSample");
    json.beginObject();
    json.key("floorHeight");
    json.value(lastSample.floorHeight);
    json.key("floorColour");
    json.value(lastSample.floorColour);
    json.key("ceilingHeight");
    json.value(lastSample.ceilingHeight);
    json.key("ceilingColour");
    json.value(lastSample.ceilingColour);
    json.endObject();

    list(json, "floorBias", floorBias);
    list(json, "ceilingBias", ceilingBias);
    grid(json, "palette", colourTable);
    number("frames", framesStarted);
    number("renders", rendersDone);
    text("exit", exitKindName(kind));
    json.endObject();
    return json.finish();
}

std::string worldJson() {
    JsonWriter json;
    json.beginObject();
    list(json, "rowOffset", rowOffset);
    list(json, "texelIndex", texelIndex);
    list(json, "viewBottom", viewBottom);
    grid(json, "heightScale", heightScale);
    list(json, "tileOrigin", tileOrigin);
    angleTable(json, "sinStep", sinStepData);
    angleTable(json, "cosStep", cosStepData);
    grid(json, "floorTiles", floorTiles);
    grid(json, "ceilingTiles", ceilingTiles);
    grid(json, "hillMap", hillMap);
    grid(json, "ridgeMap", ridgeMap);
    grid(json, "ridgeEndMap", ridgeEndMap);
    grid(json, "bumpMap", bumpMap);
    grid(json, "blockMap", blockMap);
    json.endObject();
    return json.finish();
}
