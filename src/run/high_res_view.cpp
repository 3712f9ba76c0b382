#include "run/high_res_view.h"

#include <cassert>
#include <cstring>

#include "game/variables.h"
#include "platform/screen.h"
#include "platform/view_ownership.h"
#include "render/render_view.h"
#include "formats/png.h"
#include "world/tables.h"

HighResView::HighResView(int scale, int threads)
    : render_(makeHighResRender(scale)),
      pool_(threads),
      owned_(screenBytes, 0),
      picture_(static_cast<size_t>(render_->width) * render_->height, 0),
      wideRow_(render_->width) {
    assert(!viewOwnership);
    viewOwnership = owned_.data();
}

HighResView::~HighResView() { viewOwnership = nullptr; }

void HighResView::renderStarts() { renderHighResView(*render_, &pool_); }

void HighResView::rendered() {
    // The columns this render drew, as it drew them: the two painted runs are the view's,
    // and the rows between them, which kept an older value, are not.
    for (int x = 20; x <= 299; x += detailStep) {
        const int top = viewPaintedTop[x], bottom = viewPaintedBottom[x], last = viewBottom[x];
        for (int y = 0; y <= last; ++y) owned_[y * screenWidth + x] = y <= top || y >= bottom;
    }
}

namespace {
template <int k>
void widenBy(const uint8_t* in, uint8_t* out) {
    for (int x = 0; x < screenWidth; ++x)
        for (int i = 0; i < k; ++i) out[x * k + i] = in[x];
}

void widen(const uint8_t* in, uint8_t* out, int k) {
    switch (k) {
    case 2: widenBy<2>(in, out); break;
    case 3: widenBy<3>(in, out); break;
    default: widenBy<4>(in, out); break;
    }
}
}  // namespace

const uint8_t* HighResView::picture() {
    const int k = render_->scale, width = render_->width;
    uint8_t* const widened = wideRow_.data();
    for (int y = 0; y < screenHeight; ++y) {
        const uint8_t* exact = frameBuffer + y * screenWidth;
        const uint8_t* owned = owned_.data() + y * screenWidth;
        // The exact row widened once; each of the block's rows starts as a copy of it and
        // takes the runs of the view's pixels (most often one run) from the high-res picture.
        widen(exact, widened, k);
        for (int sub = 0; sub < k; ++sub) {
            const size_t row = static_cast<size_t>(y * k + sub) * width;
            uint8_t* out = picture_.data() + row;
            std::memcpy(out, widened, width);
            for (int x = 0; x < screenWidth;) {
                if (!owned[x]) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < screenWidth && owned[x]) ++x;
                std::memcpy(out + start * k, render_->pixels + row + start * k, static_cast<size_t>(x - start) * k);
            }
        }
    }
    return picture_.data();
}

std::string viewPng(HighResView* view) {
    if (!view) return screenPng();
    return encodeIndexedPng(view->picture(), view->width(), view->height(), colourTable);
}
