/*
 * Keeps a std::shared_mutex in a norixMalloc block of its own and forwards the lock calls to it.
 * Construction fills m_block, a move leaves null in the source, and destruction or move assignment
 * gives the block back.
 */
#include "NorixLib/thread/ReaderWriterLock.h"

#include <new>
#include <shared_mutex>
#include <utility>

#include "NorixLib/base/Allocator.h"

namespace Norix {

namespace {

struct alignas(16) Block {
    std::shared_mutex lock;
};

std::shared_mutex& lockOf(void* block) { return static_cast<Block*>(block)->lock; }

// Placement new built the Block, so its destructor runs by hand before the memory is freed; the
// null left by a move is skipped.
void destroyBlock(void* block) noexcept {
    if (block != nullptr) {
        static_cast<Block*>(block)->~Block();
        Detail::norixFreeNonNull(block);
    }
}

} // namespace

ReaderWriterLock::ReaderWriterLock() : m_block(new (norixMalloc(sizeof(Block), 16)) Block) {}

ReaderWriterLock::ReaderWriterLock(ReaderWriterLock&& other) noexcept
    : m_block(std::exchange(other.m_block, nullptr)) {}

ReaderWriterLock& ReaderWriterLock::operator=(ReaderWriterLock&& other) noexcept {
    // Without this check a self-move would destroy the block and then keep the pointer to it.
    if (this != &other) {
        destroyBlock(m_block);
        m_block = std::exchange(other.m_block, nullptr);
    }
    return *this;
}

ReaderWriterLock::~ReaderWriterLock() { destroyBlock(m_block); }

void ReaderWriterLock::lockRead() { lockOf(m_block).lock_shared(); }
void ReaderWriterLock::unlockRead() { lockOf(m_block).unlock_shared(); }
void ReaderWriterLock::lockWrite() { lockOf(m_block).lock(); }
void ReaderWriterLock::unlockWrite() { lockOf(m_block).unlock(); }
bool ReaderWriterLock::tryLockRead() { return lockOf(m_block).try_lock_shared(); }
bool ReaderWriterLock::tryLockWrite() { return lockOf(m_block).try_lock(); }

} // namespace Norix
