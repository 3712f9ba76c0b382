// Forced into render_view.cpp in the browser build only. ASYNCIFY instruments every
// function that can be on the stack when the program yields, and renderView is one (its
// frame-rate step reaches the frame boundary, which presents); whatever is inlined into it
// is instrumented with it and runs at half speed. Declared here first, the column march,
// the sector scan and the step rows stay calls of their own, plain. The declarations must
// match the definitions: one that names no function would leave its work inlined again.
#pragma once

namespace {
__attribute__((noinline)) void renderColumn(int x, int angle, int silentLead);
__attribute__((noinline)) int sectorSilentLead(int firstAngle, int lastAngle, int viewMax);
__attribute__((noinline)) void makeStepRows(int d, int floorBase, int ceilingBase);
}  // namespace
