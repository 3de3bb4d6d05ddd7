#pragma once
// An owning byte buffer with a 64-bit length, from the library's heap
// (norixMalloc): the pixels of one image.

#include <cstdint>
#include <utility>

#include "NorixLib/base/Allocator.h"
#include "NorixLibImage/ImageExport.h"

namespace Norix {

class NORIX_IMAGE_API ImageBuffer {
public:
    ImageBuffer() noexcept = default;
    /// size bytes, all zero; throws Norix::BadAlloc when they cannot be had.
    explicit ImageBuffer(int64_t size);
    /// size bytes left as they come from the heap.
    static ImageBuffer uninitialised(int64_t size);
    ImageBuffer(ImageBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    ImageBuffer& operator=(ImageBuffer&& other) noexcept {
        if (this != &other) {
            Detail::norixFree(m_data);
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ~ImageBuffer() { Detail::norixFree(m_data); }

    int64_t size() const noexcept { return m_size; }
    uint8_t* data() noexcept { return m_data; }
    const uint8_t* data() const noexcept { return m_data; }
    uint8_t* begin() noexcept { return m_data; }
    uint8_t* end() noexcept { return m_data + m_size; }
    const uint8_t* begin() const noexcept { return m_data; }
    const uint8_t* end() const noexcept { return m_data + m_size; }

private:
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
};

} // namespace Norix
