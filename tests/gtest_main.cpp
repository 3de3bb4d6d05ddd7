// The main of every GoogleTest binary. ZN_TEST_LOCALE names a locale that
// the process takes before any test runs (setlocale(LC_ALL, ...)), as a host
// that takes its user's locale at start-up does: stored forms, files and
// wire texts must come out the same under it.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// A death test's child: it runs in the environment its test made, which
/// may name other locale files (LOCPATH) than the suite's run has.
bool isDeathTestChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* name = std::getenv("ZN_TEST_LOCALE"); name != nullptr && *name != 0) {
        if (std::setlocale(LC_ALL, name) == nullptr && !isDeathTestChild(argc, argv)) {
            std::fprintf(stderr, "ZN_TEST_LOCALE: the locale '%s' is not installed\n", name);
            return 1;
        }
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
