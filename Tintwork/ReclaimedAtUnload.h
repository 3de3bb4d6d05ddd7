#pragma once
// A singleton of the library that lives as long as the library: made on
// first use (from any thread or static initialiser), and deleted when the
// library is unloaded or the process ends, unless `idle` says it is still in
// use then (it is kept when a thread of its own still runs). A use after
// that gets a fresh instance that is never freed.
// Declared at namespace scope, it is constant-initialised, and its
// destructor runs after the statics of everything loaded after the library.

#include <mutex>

namespace Norix::Tintwork::Detail {

template <class T, bool (*idle)(const T&) = nullptr>
class ReclaimedAtUnload {
public:
    constexpr ReclaimedAtUnload() noexcept = default;
    ReclaimedAtUnload(const ReclaimedAtUnload&) = delete;
    ReclaimedAtUnload& operator=(const ReclaimedAtUnload&) = delete;
    ~ReclaimedAtUnload() {
        if (m_instance != nullptr && (idle == nullptr || idle(*m_instance))) {
            delete m_instance;
            m_instance = nullptr;
        }
    }

    T& get() {
        std::call_once(m_once, [this] { m_instance = new T; });
        if (m_instance == nullptr) {
            // Asked for by a static destroyed after this one: a fresh
            // instance that lives until the process ends, as a leak.
            static T* const late = new T;
            return *late;
        }
        return *m_instance;
    }

private:
    std::once_flag m_once;
    T* m_instance = nullptr;
};

} // namespace Norix::Tintwork::Detail
