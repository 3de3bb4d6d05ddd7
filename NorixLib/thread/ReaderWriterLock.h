/*
 * Lets several threads read together or one thread write alone. A guard locks in its constructor
 * and unlocks once, in release() or in its destructor, whichever comes first.
 */
#pragma once
// Shared/exclusive lock, one pointer wide. Not re-entrant, and a shared
// hold cannot be raised to an exclusive one.

#include "NorixLib/base/Export.h"

namespace Norix {

class NORIX_API ReaderWriterLock {
public:
    class NORIX_API ReadGuard {
    public:
        // The guard keeps the lock's address and unlocks through it, so the lock must outlive the
        // guard and must not be moved while held.
        explicit ReadGuard(ReaderWriterLock& lock) : m_lock(&lock) { lock.lockRead(); }
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;
        ~ReadGuard() { release(); }
        void release() {
            if (m_lock != nullptr) {
                m_lock->unlockRead();
                // Null marks the hold as given back, so the destructor or a second release() does
                // not unlock again.
                m_lock = nullptr;
            }
        }

    private:
        ReaderWriterLock* m_lock;
    };

    class NORIX_API WriteGuard {
    public:
        explicit WriteGuard(ReaderWriterLock& lock) : m_lock(&lock) { lock.lockWrite(); }
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
        ~WriteGuard() { release(); }
        void release() {
            if (m_lock != nullptr) {
                m_lock->unlockWrite();
                m_lock = nullptr;
            }
        }

    private:
        ReaderWriterLock* m_lock;
    };

    ReaderWriterLock();
    ReaderWriterLock(ReaderWriterLock&& other) noexcept;
    ReaderWriterLock& operator=(ReaderWriterLock&& other) noexcept;
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;
    ~ReaderWriterLock();

    void lockRead();
    void unlockRead();
    void lockWrite();
    void unlockWrite();
    bool tryLockRead();
    bool tryLockWrite();

private:
    // Null after a move; the lock calls use it unchecked, so a moved-from lock may only be
    // destroyed or assigned to.
    void* m_block;
};

} // namespace Norix
