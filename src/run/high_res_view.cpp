#include "run/high_res_view.h"

#include <cassert>
#include <cstring>

#include "game/variables.h"
#include "platform/screen.h"
#include "platform/view_ownership.h"
#include "render/render_view.h"
#include "run/png.h"
#include "world/tables.h"

HighResView::HighResView(int scale, int threads)
    : fine_(makeFineView(scale)),
      pool_(threads),
      owned_(screenBytes, 0),
      picture_(static_cast<size_t>(fine_->width) * fine_->height, 0) {
    assert(!viewOwnership);
    viewOwnership = owned_.data();
}

HighResView::~HighResView() { viewOwnership = nullptr; }

void HighResView::renderStarts() { renderFineView(*fine_, &pool_); }

void HighResView::rendered() {
    // The columns this render drew, as it drew them: the two painted runs are the view's,
    // and the rows between them, which kept an older value, are not.
    for (int x = 20; x <= 299; x += detailStep) {
        const int top = viewPaintedTop[x], bottom = viewPaintedBottom[x], last = viewBottom[x];
        for (int y = 0; y <= last; ++y) owned_[y * screenWidth + x] = y <= top || y >= bottom;
    }
}

const uint8_t* HighResView::picture() {
    const int k = fine_->scale, width = fine_->width;
    for (int y = 0; y < screenHeight; ++y) {
        const uint8_t* exact = frameBuffer + y * screenWidth;
        const uint8_t* owned = owned_.data() + y * screenWidth;
        for (int sub = 0; sub < k; ++sub) {
            const int row = y * k + sub;
            const uint8_t* fine = fine_->pixels + static_cast<size_t>(row) * width;
            uint8_t* out = picture_.data() + static_cast<size_t>(row) * width;
            for (int x = 0; x < screenWidth; ++x) {
                if (owned[x])
                    std::memcpy(out + x * k, fine + x * k, k);
                else
                    std::memset(out + x * k, exact[x], k);
            }
        }
    }
    return picture_.data();
}

std::string viewPng(HighResView* view) {
    if (!view) return screenPng();
    return encodeIndexedPng(view->picture(), view->width(), view->height(), colourTable);
}
