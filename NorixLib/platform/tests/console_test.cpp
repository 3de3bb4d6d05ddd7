/*
 * Checks colour output and Ctrl+C style signal handling against the real process: one test swaps
 * descriptor 1 for a temporary file and reads back the bytes that arrived, the other raises
 * signals at itself and counts what the handler saw. Both change state shared by the whole
 * process, so the first puts standard output back and the second clears its handler before it goes
 * on.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/platform/Console.h"

using namespace Norix;

TEST(Console, ColourEscapesGoIntoARedirectedFile) {
    // Standard output redirected into a file gets the escapes around the
    // text as they stand, and no width.
    char name[] = "/tmp/norix_colour_XXXXXX";
    const int file = ::mkstemp(name);
    // Earlier buffered output has to leave before the swap, or it would land in the file ahead of
    // the escapes.
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(file, 1);
    setConsoleColor(ConsoleColor::Red);
    std::fputs("text", stdout);
    setConsoleColor(ConsoleColor::Default);
    std::fflush(stdout);
    const bool hasWidth = getConsoleLineWidth().hasValue();
    ::dup2(saved, 1);
    ::close(saved);
    char buffer[64] = {};
    const ssize_t n = ::pread(file, buffer, sizeof buffer - 1, 0);
    ::close(file);
    std::remove(name);
    EXPECT_EQ(std::string(buffer, size_t(n > 0 ? n : 0)), "\033[0;31mtext\033[0;0m");
    EXPECT_FALSE(hasWidth);
    EXPECT_STREQ(consoleColorEscape(ConsoleColor::Green), "\033[0;32m");
    EXPECT_STREQ(consoleColorEscape(ConsoleColor::Yellow), "\033[0;33m");
    EXPECT_STREQ(consoleColorEscape(ConsoleColor::Red), "\033[0;31m");
    EXPECT_STREQ(consoleColorEscape(ConsoleColor::Default), "\033[0;0m");
}

TEST(Console, ControlHandlerTakesSignalsUntilCleared) {
    std::atomic<int> interrupts{0};
    std::atomic<int> quits{0};
    setConsoleControlHandler([&](ConsoleSignal signal) {
        (signal == ConsoleSignal::Interrupt ? interrupts : quits)++;
    });
    ::raise(SIGINT);
    ::raise(SIGQUIT);
    // The counts may rise after raise returns, so this polls for up to 500 x 2 ms, about one
    // second.
    for (int i = 0; i < 500 && (interrupts < 1 || quits < 1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(interrupts.load(), 1);
    EXPECT_EQ(quits.load(), 1);

    // With the handler cleared, Ctrl+C ends a process the default way again.
    setConsoleControlHandler({});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::raise(SIGINT);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
}
