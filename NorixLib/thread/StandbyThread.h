#pragma once
// One long-lived thread parked between uses, handed functions one at a
// time, optionally in background processing mode. It starts on the first
// invoke() and ends when the object is destroyed. invoke() returns once the
// thread has taken the function, without waiting for it to finish.
//
// Every wait here also ends when the thread has died, and a dead thread is
// replaced on the next invoke(), so a lost thread never leaves callers
// waiting forever. A function's escaping exception is reported as
// "Critical Error" and then ends the process, as for any Thread.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix {

class NORIX_API StandbyThread {
public:
    StandbyThread();
    StandbyThread(const StandbyThread&) = delete;
    StandbyThread& operator=(const StandbyThread&) = delete;
    /// Waits for a running function, ends the thread and joins it with the
    /// configured timeout; a thread still running after it is left detached.
    ~StandbyThread();

    /// Stack size (bytes) and name apply when the thread starts.
    void configure(int32_t stackSize, const String& name, const Optional<int64_t>& joinTimeoutMilliseconds);
    /// Hands the function over; waits for a previous one to finish first.
    void invoke(const Function<void()>& function, bool background);
    /// A function was handed over and has not completed yet (a hint).
    bool isRunning() const;
    /// Returns once the running function, if any, has returned. Not from
    /// the standby thread itself.
    void waitForThis();

private:
    struct Block;
    static void threadMain(Block* block);
    Block* m_block;
};

} // namespace Norix
