/*
 * Checks that getErrorMessage gives the system's text for a known code and a numbered fallback for
 * unknown ones, and that getLastErrorMessage takes its code from errno.
 */
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "NorixLib/platform/ErrorText.h"

using namespace Norix;

TEST(ErrorText, SystemTextsAndFallback) {
    const std::string notFound = WinApi::getErrorMessage(ENOENT).toStdString();
    // the system's text, in the language of the process's locale
    EXPECT_EQ(notFound, std::strerror(ENOENT));
    // The largest value must appear as 4294967295, not as -1.
    for (const unsigned long unknown : {9999ul, 12002ul, 0xFFFFFFFFul}) {
        EXPECT_EQ(WinApi::getErrorMessage(unknown).toStdString(), "Error code " + std::to_string(unknown));
    }
    errno = EACCES;
    EXPECT_EQ(WinApi::getLastErrorMessage().toStdString(), std::strerror(EACCES));
}
