#include "NorixLib/model/dataObjects/values/HolderGroup.h"

#include <cstring>
#include <new>

#include "NorixLib/base/Allocator.h"

namespace Norix::DataObjects::Detail {

// The group's counts, then its room. Each piece of the room starts with 16
// bytes whose last eight point back at the group.
//
// While the builder lives the shared count carries a bias in place of the
// builder's reference and of the pieces carved so far, which the builder
// counts alone: pieces released meanwhile cannot bring it to zero, and the
// builder settles both with one subtraction at its end.
class alignas(16) HolderGroup {
public:
    static HolderGroup* create(uint64_t roomBytes) {
        void* memory = norixMalloc(sizeof(HolderGroup) + roomBytes, 16);
        return ::new (memory) HolderGroup(roomBytes);
    }
    bool hasRoomFor(uint64_t bytes) const noexcept { return m_room - m_used >= bytes; }
    void* carve(uint64_t bytes) noexcept {
        unsigned char* piece = room() + m_used + 16;
        m_used += 16 + ((bytes + 15) & ~uint64_t(15));
        HolderGroup* self = this;
        std::memcpy(piece - sizeof self, &self, sizeof self);
        ++m_carved;
        return piece;
    }
    static HolderGroup* of(void* piece) noexcept {
        HolderGroup* group;
        std::memcpy(&group, static_cast<unsigned char*>(piece) - sizeof group, sizeof group);
        return group;
    }
    void release() noexcept { releaseMany(1); }
    void releasePieces(int32_t count) noexcept { releaseMany(count); }
    /// The builder's end: its reference and the bias go, the pieces carved
    /// stay counted.
    void releaseBuilder() noexcept { releaseMany(kBuilderBias - m_carved); }

private:
    static constexpr int32_t kBuilderBias = int32_t(1) << 30;

    explicit HolderGroup(uint64_t roomBytes) noexcept : m_room(roomBytes) {}
    unsigned char* room() noexcept { return reinterpret_cast<unsigned char*>(this) + sizeof(HolderGroup); }
    void releaseMany(int32_t n) noexcept {
        if (m_references.fetch_sub(n, std::memory_order_acq_rel) == n) {
            this->~HolderGroup();
            Norix::Detail::norixFreeNonNull(this);
        }
    }

    std::atomic<int32_t> m_references{kBuilderBias};
    int32_t m_carved = 0;  // pieces handed out, counted by the builder's thread
    uint64_t m_used = 0;
    uint64_t m_room;
};

namespace {
// The library is linked at load, so its thread-local storage is static.
__attribute__((tls_model("initial-exec"))) thread_local HolderGroup* t_carving = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local HolderGroupBuilder* t_openBuilder = nullptr;
// Releases deferred by the open release scopes of this thread.
__attribute__((tls_model("initial-exec"))) thread_local int32_t t_releaseDepth = 0;
__attribute__((tls_model("initial-exec"))) thread_local HolderGroup* t_pendingGroup = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local int32_t t_pendingPieces = 0;

void settlePendingPieces() noexcept {
    if (HolderGroup* group = std::exchange(t_pendingGroup, nullptr)) {
        group->releasePieces(std::exchange(t_pendingPieces, 0));
    }
}
} // namespace

void* HolderGroupPieces::allocate(uint64_t bytes, uint64_t) {
    HolderGroup* group = std::exchange(t_carving, nullptr);
    return group->carve(bytes);
}

void HolderGroupPieces::deallocate(void* piece) noexcept {
    HolderGroup* group = HolderGroup::of(piece);
    if (t_releaseDepth == 0) {
        group->release();
    } else if (group == t_pendingGroup) {
        ++t_pendingPieces;
    } else {
        settlePendingPieces();
        t_pendingGroup = group;
        t_pendingPieces = 1;
    }
}

HolderGroupReleaseScope::HolderGroupReleaseScope() noexcept { ++t_releaseDepth; }

HolderGroupReleaseScope::~HolderGroupReleaseScope() {
    if (--t_releaseDepth == 0) {
        settlePendingPieces();
    }
}

HolderGroupBuilder::~HolderGroupBuilder() {
    if (m_group != nullptr) {
        m_group->releaseBuilder();
    }
}

HolderGroupBuilder* HolderGroupBuilder::open() noexcept { return t_openBuilder; }

void HolderGroupBuilder::setOpen(HolderGroupBuilder* builder) noexcept { t_openBuilder = builder; }

void HolderGroupBuilder::enterRoomFor(uint64_t bytes) {
    if (m_group == nullptr || !m_group->hasRoomFor(bytes)) {
        const uint64_t room = m_nextRoomBytes > bytes ? m_nextRoomBytes : bytes;
        HolderGroup* fresh = HolderGroup::create(room);
        if (m_group != nullptr) {
            m_group->releaseBuilder();
        }
        m_group = fresh;
        m_nextRoomBytes = room * 2 < kMaxGroupRoomBytes ? room * 2 : kMaxGroupRoomBytes;
    }
    t_carving = m_group;
}

} // namespace Norix::DataObjects::Detail
