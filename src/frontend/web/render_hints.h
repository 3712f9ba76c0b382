// Forced into render_view.cpp in the browser build only. ASYNCIFY instruments every
// function that can be on the stack when the program yields, and renderView is one (its
// render presents first); the column march inlined into it would be instrumented with it
// and run at half speed. Declared here first, the march stays a call of its own, plain.
#pragma once

namespace {
__attribute__((noinline)) void renderColumn(int x, int angle);
}  // namespace
