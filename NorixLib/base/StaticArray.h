#pragma once
// Fixed-size array of N values kept inline.

#include <array>
#include <cstddef>

namespace Norix {

template <class T, std::size_t N>
using StaticArray = std::array<T, N>;

} // namespace Norix
