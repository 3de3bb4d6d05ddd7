#pragma once
// Bases of the library's classes: Object routes class allocation through
// norixMalloc (alignment 16), Noncopyable removes copying, Polymorphic adds a
// virtual destructor so delete through any base frees through the same heap.

#include <cstddef>
#include <new>

#include "NorixLib/base/Allocator.h"

namespace Norix {

class Object {
public:
    static void* operator new(std::size_t size) { return norixMalloc(size, 16); }
    static void* operator new[](std::size_t size) { return norixMalloc(size, 16); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { Detail::norixFree(p); }
    static void operator delete[](void* p) noexcept { Detail::norixFree(p); }
    static void operator delete(void*, void*) noexcept {}
};

class Noncopyable {
public:
    Noncopyable() = default;
    Noncopyable(const Noncopyable&) = delete;
    Noncopyable& operator=(const Noncopyable&) = delete;
};

class Polymorphic : public Object {
public:
    virtual ~Polymorphic() = default;
};

} // namespace Norix
