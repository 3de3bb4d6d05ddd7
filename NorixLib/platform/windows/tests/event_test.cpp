/*
 * Checks that one signal ends one wait, whether it came before the wait or comes from another
 * thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "NorixLib/platform/windows/Event.h"

namespace {

TEST(Event, ResetsItselfAfterReleasingOneWait) {
    Norix::WinApi::Event event;
    EXPECT_FALSE(event.wait(0));
    event.signal();
    EXPECT_TRUE(event.wait(0));
    EXPECT_FALSE(event.wait(0)); // auto-reset
    std::thread signaller([&] { event.signal(); });
    EXPECT_TRUE(event.wait(5000));
    // A thread must be joined before it is destroyed.
    signaller.join();
}

} // namespace
