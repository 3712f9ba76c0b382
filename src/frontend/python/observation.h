// What an agent sees: the frame buffer's colour indices, the picture in colour, or a small
// grey picture, with the cockpit or only the view's rows above the status line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class ObservationKind;

// A frame: its colour indices and the colour table it was shown with (6 bits a component).
struct ObservationSource {
    const uint8_t* pixels;
    const uint8_t (*colours)[3];
};

constexpr int viewRows = 180;  // rows 180..199 hold the status line
constexpr int greySide = 84;

std::vector<size_t> observationShape(ObservationKind kind, bool cockpit);
size_t observationSize(ObservationKind kind, bool cockpit);

// Writes the observation of `now` into `out` (observationSize bytes). With `before`, each
// pixel of a colour or grey picture is the brighter of the two frames' (the indices take
// `now` alone: an index is no brightness).
void writeObservation(ObservationKind kind, bool cockpit, const ObservationSource& now,
                      const ObservationSource* before, uint8_t* out);
