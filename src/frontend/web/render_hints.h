// Forced into render_view.cpp in the browser build only. ASYNCIFY instruments every
// function that can be on the stack when the program yields, and renderView is one (its
// frame-rate step reaches the frame boundary, which presents); whatever is inlined into it
// is instrumented with it and runs at half speed. So the column march, the sector scan and
// the step rows stay calls of their own, plain: noinline keeps the compiler from inlining
// them, and a kept pointer to each keeps the linker's optimizer (which inlines a function
// with one caller, whatever the compiler was told) from doing it. The declarations must
// match the definitions: one that names no function would leave its work inlined again.
#pragma once

namespace {
__attribute__((noinline)) void renderColumn(int x, int angle, int silentLead);
__attribute__((noinline)) int sectorSilentLead(int firstAngle, int lastAngle, int viewMax);
__attribute__((noinline)) void makeStepRows(int d, int floorBase, int ceilingBase);
}  // namespace

// The kept pointers: exported, so that neither the linker nor its optimizer can drop them.
extern "C" __attribute__((used, export_name("caveflyerKeptMarch"))) inline const void* caveflyerKeptMarch(int which) {
    return which == 0 ? reinterpret_cast<const void*>(renderColumn)
         : which == 1 ? reinterpret_cast<const void*>(sectorSilentLead)
                      : reinterpret_cast<const void*>(makeStepRows);
}
