#pragma once
// A position in a contiguous array of elements of one type: element i is the
// i-th element after it. A plain pointer is exactly that.

namespace Norix {

template <class T>
using LinearIterator = T*;

} // namespace Norix
