#include "NorixLib/thread/TaskBlockPool.h"

#include "NorixLib/base/Allocator.h"
#include "NorixLib/base/Raise.h"

namespace Norix::Detail {
namespace {

// Per thread at most this many blocks (24 KiB) wait for reuse.
constexpr int kMaxCachedBlocks = 64;

struct FreeBlock {
    FreeBlock* next;
};

struct BlockStack {
    FreeBlock* top = nullptr;
    int count = 0;
    ~BlockStack();
};

// Trivially destructible, so it can be read after the stack is gone: frees
// from later thread-exit destructors go straight back to the heap.
thread_local bool t_stackGone = false;
thread_local BlockStack t_stack;

BlockStack::~BlockStack() {
    t_stackGone = true;
    while (FreeBlock* block = top) {
        top = block->next;
        norixFreeNonNull(block);
    }
    count = 0;
}

} // namespace

void* TaskBlockAllocator::allocate(uint64_t bytes, uint64_t alignment) {
    if (bytes > kBytes || alignment > kAlignment)
        raiseException(u"Task block too large");
    if (!t_stackGone) {
        BlockStack& stack = t_stack;
        if (FreeBlock* block = stack.top) {
            stack.top = block->next;
            --stack.count;
            return block;
        }
    }
    return norixMalloc(kBytes, kAlignment);
}

void TaskBlockAllocator::deallocate(void* p) noexcept {
    if (p == nullptr)
        return;
    if (!t_stackGone) {
        BlockStack& stack = t_stack;
        if (stack.count < kMaxCachedBlocks) {
            auto* block = static_cast<FreeBlock*>(p);
            block->next = stack.top;
            stack.top = block;
            ++stack.count;
            return;
        }
    }
    norixFreeNonNull(p);
}

} // namespace Norix::Detail
