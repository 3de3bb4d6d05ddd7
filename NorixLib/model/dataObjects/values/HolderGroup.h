#pragma once
// Inside the values layer: the holders one read makes for one object value,
// in one allocation. Every holder of a group has a control block of its
// own, so its own strong and weak counts (copy-on-write sees each alone);
// the group counts the control blocks still in it, plus its builder while
// that lives, and is freed with the last of them. A held holder keeps its
// group's memory, which is bounded by the room the builder asked for.

#include <atomic>
#include <cstdint>
#include <utility>

#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"

namespace Norix::DataObjects::Detail {

class HolderGroup;

/// Allocator policy of the control blocks in a group: allocate carves from
/// the group that HolderGroupBuilder::make names for the current thread,
/// deallocate gives the piece back to the group it came from.
struct HolderGroupPieces {
    static void* allocate(uint64_t bytes, uint64_t alignment);
    static void deallocate(void* piece) noexcept;
};

/// The bytes of group room one holder of type T takes.
template <class T>
constexpr uint64_t holderGroupPieceBytes() {
    using Block = Norix::Detail::CompositeControlBlock<T, HolderGroupPieces>;
    static_assert(alignof(Block) <= 16, "group pieces are aligned to 16 bytes");
    return 16 + ((sizeof(Block) + 15) & ~uint64_t(15));
}

/// Makes holders in groups: the first of `firstRoomBytes` (allocated at
/// the first make), each further one when the last is full, twice as large
/// as the last up to kMaxGroupRoomBytes. While a builder is open on a thread
/// (ReadScope), every read of holders on that thread makes them through it.
class HolderGroupBuilder : public Noncopyable {
public:
    static constexpr uint64_t kMaxGroupRoomBytes = 16384;

    explicit HolderGroupBuilder(uint64_t firstRoomBytes) noexcept : m_nextRoomBytes(firstRoomBytes) {}
    ~HolderGroupBuilder();

    template <class T, class... Args>
    SharedPtr<T> make(Args&&... args) {
        enterRoomFor(holderGroupPieceBytes<T>());
        return allocateSharedPtr<T, HolderGroupPieces>(std::forward<Args>(args)...);
    }

    /// The builder open on this thread (HolderGroupReadScope), or null.
    static HolderGroupBuilder* open() noexcept;
    static void setOpen(HolderGroupBuilder* builder) noexcept;

private:
    /// Names a group with `bytes` of room for the next allocate of this
    /// thread, starting a new one when the last is full.
    void enterRoomFor(uint64_t bytes);

    uint64_t m_nextRoomBytes;
    HolderGroup* m_group = nullptr;
};

/// The builder of the read in progress on this thread: the open one, or
/// one opened here (room from `firstRoom()`) for this scope's time.
template <class FirstRoom>
class HolderGroupReadScope : public Noncopyable {
public:
    explicit HolderGroupReadScope(FirstRoom&& firstRoom) : m_outer(HolderGroupBuilder::open()) {
        if (m_outer == nullptr) {
            m_own.emplace(firstRoom());
            HolderGroupBuilder::setOpen(&*m_own);
        }
    }
    ~HolderGroupReadScope() {
        if (m_outer == nullptr) {
            HolderGroupBuilder::setOpen(nullptr);
        }
    }
    HolderGroupBuilder& builder() noexcept { return m_outer != nullptr ? *m_outer : *m_own; }

private:
    HolderGroupBuilder* m_outer;
    Optional<HolderGroupBuilder> m_own;
};

/// While one lives on a thread, pieces released on that thread are counted
/// against their group there and given back with one subtraction per run of
/// pieces from the same group (a tree torn down releases its holders group
/// by group); the last scope to end settles what is left. A group stays
/// allocated until its pieces are settled.
class HolderGroupReleaseScope : public Noncopyable {
public:
    HolderGroupReleaseScope() noexcept;
    ~HolderGroupReleaseScope();
};

} // namespace Norix::DataObjects::Detail
