// Lookup tables built once at start-up so the renderer needs only additions and lookups.
#pragma once
#include <cstdint>

extern int32_t rowOffset[200];
extern int16_t texelIndex[256];
// texelIndex[b] * 128: where texel row b starts inside a 128 x 128 map.
extern int32_t texelRowOffset[256];
extern int16_t viewBottom[320];
extern int16_t heightScale[132][128];  // [distance][height]
extern int16_t floorBias[211];
extern int16_t ceilingBias[211];
extern int32_t tileOrigin[501];

// The angle tables cover -192..1992; index them through these offsets.
constexpr int angleFirst = -192;
constexpr int angleLast = 1992;
constexpr int angleCount = angleLast - angleFirst + 1;
extern double sinTableData[angleCount];
extern double cosTableData[angleCount];
extern int16_t sinStepData[angleCount];
extern int16_t cosStepData[angleCount];
inline int16_t sinStep(int a) { return sinStepData[a - angleFirst]; }
inline int16_t cosStep(int a) { return cosStepData[a - angleFirst]; }
inline double sinTable(int a) { return sinTableData[a - angleFirst]; }
inline double cosTable(int a) { return cosTableData[a - angleFirst]; }

void buildScreenTables();
void buildProjectionTables();
void buildTrigTables();
