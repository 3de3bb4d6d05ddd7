#pragma once
// Observer registrations. An observable object holds a CallbackList; add()
// returns a CallbackLifetime whose destruction removes the callback. A handle
// holds only a weak reference to the list's data, so it may be destroyed
// after the list. notify() calls every callback, in registration order, with
// the list's recursive mutex held, and rethrows the first exception after
// all have run. A callback may add or end registrations of the same list
// while it runs: a callback ended during a notification is not called later
// in it, one added is called from the next notification on.

#include <cstdint>
#include <exception>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/thread/Mutex.h"

namespace Norix {

/// Move-only handle of one registration; destroying it ends the registration.
class NORIX_API CallbackLifetime {
public:
    CallbackLifetime() noexcept = default;
    explicit CallbackLifetime(Function<void()> release) noexcept : m_release(std::move(release)) {}
    // A moved Function keeps a plain function pointer, so the source's
    // action is cleared explicitly: the registration has one owner.
    CallbackLifetime(CallbackLifetime&& other) noexcept : m_release(std::exchange(other.m_release, nullptr)) {}
    CallbackLifetime& operator=(CallbackLifetime&& other) noexcept {
        if (this != &other) {
            release();
            m_release = std::exchange(other.m_release, nullptr);
        }
        return *this;
    }
    CallbackLifetime(const CallbackLifetime&) = delete;
    CallbackLifetime& operator=(const CallbackLifetime&) = delete;
    ~CallbackLifetime() { release(); }

    /// Ends the registration now; the handle becomes empty.
    void release() noexcept {
        if (m_release) {
            Function<void()> action = std::exchange(m_release, nullptr);
            action();
        }
    }
    bool isEmpty() const noexcept { return !m_release; }

private:
    Function<void()> m_release;
};

/// Holds handles so that an object can end all its registrations at once,
/// in registration order. Release actions must not throw (one that does
/// ends the process).
class NORIX_API CallbacksOwner {
public:
    CallbacksOwner() = default;
    CallbacksOwner(CallbacksOwner&& other) noexcept : m_lifetimes(std::move(other.m_lifetimes)) {}
    /// Takes over the other owner's registrations and ends this one's former
    /// ones at once.
    CallbacksOwner& operator=(CallbacksOwner&& other) noexcept {
        if (this != &other) {
            Stack<CallbackLifetime> former = std::exchange(m_lifetimes, std::move(other.m_lifetimes));
            releaseAll(former);
        }
        return *this;
    }
    CallbacksOwner(const CallbacksOwner&) = delete;
    CallbacksOwner& operator=(const CallbacksOwner&) = delete;
    ~CallbacksOwner() { releaseCallbacks(); }

    /// Takes the handle, leaving it empty; an empty one is ignored.
    void registerCallback(CallbackLifetime&& lifetime) {
        if (!lifetime.isEmpty()) {
            m_lifetimes.add(std::move(lifetime));
        }
    }
    /// Ends every registration, first registered first, and frees the
    /// storage; the owner may register again afterwards.
    void releaseCallbacks() noexcept {
        Stack<CallbackLifetime> held = std::move(m_lifetimes);
        releaseAll(held);
    }
    int32_t size() const noexcept { return m_lifetimes.size(); }

private:
    static void releaseAll(Stack<CallbackLifetime>& lifetimes) noexcept {
        for (CallbackLifetime& lifetime : lifetimes) {
            lifetime.release();
        }
    }

    Stack<CallbackLifetime> m_lifetimes;
};

template <class... Args>
class CallbackList {
public:
    using Callback = Function<void(Args...)>;

    CallbackList() : m_data(makeSharedPtr<InternalData>()) {}
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;

    /// The Function must hold a callable or a function pointer.
    CallbackLifetime add(Callback callback) {
        Mutex::Guard guard(m_data->mutex);
        const int32_t id = m_data->nextId++;
        const int32_t at = m_data->lowerBound(id);
        if (at == m_data->entries.size() || m_data->entries[at].id != id) {
            m_data->entries.insert(at, Entry{id, std::move(callback)});
        }
        WeakPtr<InternalData> weak(m_data);
        return CallbackLifetime([id, weak] {
            if (SharedPtr<InternalData> data = weak.lock()) {
                data->remove(id);
            }
        });
    }

    void notify(Args... args) {
        Mutex::Guard guard(m_data->mutex);
        // A snapshot keeps each callable alive while it runs, even when a
        // callback ends its own registration; entries ended meanwhile are
        // skipped by id.
        const Stack<Entry> snapshot = m_data->entries;
        std::exception_ptr first;
        for (const Entry& entry : snapshot) {
            if (!m_data->contains(entry.id)) {
                continue;
            }
            try {
                entry.callback(args...);
            } catch (...) {
                if (!first) {
                    first = std::current_exception();
                }
            }
        }
        if (first) {
            std::rethrow_exception(first);
        }
    }

    int32_t size() const {
        Mutex::Guard guard(m_data->mutex);
        return m_data->entries.size();
    }

private:
    struct Entry {
        int32_t id;
        Callback callback;
    };
    struct InternalData : Object {
        Stack<Entry> entries; ///< ascending id
        int32_t nextId = 0;
        mutable RecursiveMutex mutex;

        int32_t lowerBound(int32_t id) const {
            int32_t lo = 0, hi = entries.size();
            while (lo < hi) {
                const int32_t mid = (lo + hi) / 2;
                if (entries[mid].id < id) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
            return lo;
        }
        bool contains(int32_t id) const {
            const int32_t at = lowerBound(id);
            return at < entries.size() && entries[at].id == id;
        }
        void remove(int32_t id) {
            Callback released;
            {
                Mutex::Guard guard(mutex);
                const int32_t at = lowerBound(id);
                if (at < entries.size() && entries[at].id == id) {
                    released = std::move(entries[at].callback);
                    entries.removeAt(at);
                }
            }
            // The callback is destroyed outside the lock.
        }
    };

    SharedPtr<InternalData> m_data;
};

} // namespace Norix
