#pragma once
// Fixed-capacity stack kept inline: N slots followed by an int32 count.

#include <cstdint>

namespace Norix {

template <class T, int32_t N>
class StaticStack {
public:
    /// Appends a value. REQUIRES: size() < N.
    void add(const T& value) { m_items[m_count++] = value; }
    int32_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    static constexpr int32_t capacity() { return N; }
    const T& operator[](int32_t index) const { return m_items[index]; }
    T& operator[](int32_t index) { return m_items[index]; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

private:
    T m_items[N]{};
    int32_t m_count = 0;
};

} // namespace Norix
