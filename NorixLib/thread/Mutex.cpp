/*
 * Implements the plain and the recursive mutex over one pointer to a heap block, whose leading
 * word selects the standard mutex to use. Moving hands the block over and leaves null behind. A
 * guard copies the block pointer, so it depends on the block, not on the Mutex object.
 */
#include "NorixLib/thread/Mutex.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "NorixLib/base/Allocator.h"

namespace Norix {

namespace {

// The first word of each block tells the two kinds apart, so one lock and
// unlock implementation serves Mutex and RecursiveMutex.
enum class Kind : uint64_t { Plain = 1, Recursive = 2 };

struct alignas(16) PlainBlock {
    // Must stay the first member, here and in RecursiveBlock, because the helpers read the block's
    // address as a Kind.
    Kind kind = Kind::Plain;
    std::mutex mutex;
};

struct alignas(16) RecursiveBlock {
    Kind kind = Kind::Recursive;
    std::recursive_mutex mutex;
};

template <class Block>
void* makeBlock() {
    // The alignment matches the alignas(16) of both blocks.
    void* memory = norixMalloc(sizeof(Block), 16);
    std::memset(memory, 0, sizeof(Block));
    return new (memory) Block;
}

void destroyBlock(void* block) noexcept {
    // Null is what a moved-from mutex holds.
    if (block == nullptr)
        return;
    if (*static_cast<Kind*>(block) == Kind::Plain)
        static_cast<PlainBlock*>(block)->~PlainBlock();
    else
        static_cast<RecursiveBlock*>(block)->~RecursiveBlock();
    Detail::norixFreeNonNull(block);
}

// Reads the block without a null check, so a moved-from mutex must not be locked.
void lockBlock(void* block) {
    if (*static_cast<Kind*>(block) == Kind::Plain)
        static_cast<PlainBlock*>(block)->mutex.lock();
    else
        static_cast<RecursiveBlock*>(block)->mutex.lock();
}

void unlockBlock(void* block) {
    if (*static_cast<Kind*>(block) == Kind::Plain)
        static_cast<PlainBlock*>(block)->mutex.unlock();
    else
        static_cast<RecursiveBlock*>(block)->mutex.unlock();
}

} // namespace

Mutex::Mutex() : m_block(makeBlock<PlainBlock>()) {}

Mutex::Mutex(Mutex&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}

Mutex& Mutex::operator=(Mutex&& other) noexcept {
    // Without this test, self-assignment would destroy the block it is about to keep.
    if (this != &other) {
        destroyBlock(m_block);
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

Mutex::~Mutex() { destroyBlock(m_block); }

void Mutex::lock() { lockBlock(m_block); }

bool Mutex::tryLock() {
    if (*static_cast<Kind*>(m_block) == Kind::Plain)
        return static_cast<PlainBlock*>(m_block)->mutex.try_lock();
    return static_cast<RecursiveBlock*>(m_block)->mutex.try_lock();
}

void Mutex::unlock() { unlockBlock(m_block); }

RecursiveMutex::RecursiveMutex() : Mutex(makeBlock<RecursiveBlock>()) {}

RecursiveMutex::RecursiveMutex(RecursiveMutex&& other) noexcept
    : Mutex(std::exchange(other.m_block, nullptr)) {}

RecursiveMutex& RecursiveMutex::operator=(RecursiveMutex&& other) noexcept {
    Mutex::operator=(std::move(other));
    return *this;
}

RecursiveMutex::~RecursiveMutex() = default;

Mutex::Guard::Guard(Mutex& mutex) : m_block(mutex.m_block) { lockBlock(m_block); }

Mutex::Guard::Guard(RecursiveMutex& mutex) : m_block(static_cast<Mutex&>(mutex).m_block) {
    lockBlock(m_block);
}

void Mutex::Guard::release() {
    // Clears the pointer before unlocking, so a second release() does nothing.
    if (m_block != nullptr)
        unlockBlock(std::exchange(m_block, nullptr));
}

} // namespace Norix
