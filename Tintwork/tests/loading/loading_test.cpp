// Loading and unloading the shared library in a process that does not link
// it: its static initialisers and destructors run cleanly, and it starts and
// stops in between, and its entity classes are registered while it is
// loaded. The program links only the foundation library.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "NorixLib/model/EntityDatabase.h"

namespace {

// The exported functions of Norix::Tintwork, by their symbol names.
constexpr const char* kStartup = "_ZN5Norix8Tintwork7startupEv";
constexpr const char* kShutdown = "_ZN5Norix8Tintwork8shutdownEv";
constexpr const char* kIsStarted = "_ZN5Norix8Tintwork9isStartedEv";

TEST(TintworkLoading, LoadStartStopUnloadTwice) {
    for (int round = 0; round < 2; ++round) {
        void* library = dlopen(TINTWORK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto startup = reinterpret_cast<void (*)()>(dlsym(library, kStartup));
        auto shutdown = reinterpret_cast<void (*)()>(dlsym(library, kShutdown));
        auto isStarted = reinterpret_cast<bool (*)()>(dlsym(library, kIsStarted));
        ASSERT_TRUE(startup && shutdown && isStarted);
        EXPECT_FALSE(isStarted());
        EXPECT_TRUE(Norix::EntityDatabase::getEntityClassInfo(u"Pellam.UvMapper").hasValue());
        startup();
        EXPECT_TRUE(isStarted());
        shutdown();
        EXPECT_FALSE(isStarted());
        ASSERT_EQ(dlclose(library), 0);
        // The classes went with the library: their information pointed into it.
        EXPECT_FALSE(Norix::EntityDatabase::getEntityClassInfo(u"Pellam.UvMapper").hasValue());
        EXPECT_EQ(dlopen(TINTWORK_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after dlclose";
    }
}

} // namespace
