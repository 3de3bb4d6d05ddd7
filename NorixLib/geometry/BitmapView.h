#pragma once
// Non-owning 2D view: element (row y, column x) at data + y * stride + x.

#include <cstdint>

namespace Norix {

template <class T>
struct BitmapView {
    T* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    /// Elements between the starts of consecutive rows.
    int32_t stride = 0;

    T& at(int32_t y, int32_t x) const { return data[int64_t(y) * stride + x]; }
    T* row(int32_t y) const { return data + int64_t(y) * stride; }
};

} // namespace Norix
