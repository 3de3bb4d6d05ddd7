#pragma once
// A plain bitmap of one pixel type: owned pixels, rows stored one
// after another, row 0 first.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NorixLib/geometry/Color.h"

namespace Norix {

template <class T>
struct BitmapImpl {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<T> pixels;

    BitmapImpl() = default;
    BitmapImpl(int32_t w, int32_t h, const T& fill = T()) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    bool isEmpty() const { return pixels.empty(); }
    T& at(int32_t x, int32_t y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const T& at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

} // namespace Norix
