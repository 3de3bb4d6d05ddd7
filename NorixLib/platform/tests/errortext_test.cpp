#include <cerrno>

#include <gtest/gtest.h>

#include "NorixLib/platform/ErrorText.h"

using namespace Norix;

TEST(ErrorText, SystemTextsAndFallback) {
    const std::string notFound = WinApi::getErrorMessage(ENOENT).toStdString();
    EXPECT_EQ(notFound, "No such file or directory");
    for (const unsigned long unknown : {9999ul, 12002ul, 0xFFFFFFFFul}) {
        EXPECT_EQ(WinApi::getErrorMessage(unknown).toStdString(), "Error code " + std::to_string(unknown));
    }
    errno = EACCES;
    EXPECT_EQ(WinApi::getLastErrorMessage().toStdString(), "Permission denied");
}
