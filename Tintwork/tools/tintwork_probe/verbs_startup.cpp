// Start-up verbs: the counted start and stop, and the start-up list.

#include <cstdio>

#include "ProbeArgs.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/Startup.h"
#include "Verbs.h"

namespace TintworkProbe {
namespace {

const char* yesNo(bool value) { return value ? "true" : "false"; }

// Gives 0 when there is nothing to complain about, so callers can return any other value as their
// status.
int noArguments(std::span<char* const> args) {
    return args.empty() ? 0 : usageError("unexpected argument", args[0]);
}

int startupReport(std::span<char* const> args) {
    if (const int status = noArguments(args)) {
        return status;
    }
    namespace T = Norix::Tintwork;
    // Printed before any start, which is why this verb uses no StartedLibrary: one would change
    // the state being reported.
    std::printf("loaded started=%s\n", yesNo(T::isStarted()));
    // Two starts are matched by two stops, with the state printed after each, so the output shows
    // at which stop it changes.
    T::startup();
    std::printf("startup started=%s\n", yesNo(T::isStarted()));
    T::startup();
    std::printf("startup started=%s\n", yesNo(T::isStarted()));
    T::shutdown();
    std::printf("shutdown started=%s\n", yesNo(T::isStarted()));
    T::shutdown();
    std::printf("shutdown started=%s\n", yesNo(T::isStarted()));
    return 0;
}

int startupItems(std::span<char* const> args) {
    if (const int status = noArguments(args)) {
        return status;
    }
    for (const Norix::StringView name : Norix::Tintwork::getStartupItemNames()) {
        // The converted text is a temporary that lives until the end of this statement, so its
        // pointer must not be kept for later.
        std::printf("%s\n", Norix::String(name).toUtf8('?').text());
    }
    return 0;
}

int classes(std::span<char* const> args) {
    if (const int status = noArguments(args)) {
        return status;
    }
    // The names are read and printed between start and stop, so the list is the one that holds
    // while the library runs.
    Norix::Tintwork::startup();
    for (const Norix::StringView name : Norix::Tintwork::getRegisteredClassNames()) {
        std::printf("%s\n", Norix::String(name).toUtf8('?').text());
    }
    Norix::Tintwork::shutdown();
    return 0;
}

} // namespace

const Verb kStartupVerbs[] = {
    {"startup-report", "  (isStarted after loading and after startup, startup, shutdown, shutdown)", &startupReport},
    {"startup-items", "  (the start-up item names in list order)", &startupItems},
    {"classes", "  (after start-up, every entity class name the library registered)", &classes},
    {nullptr, nullptr, nullptr},
};

} // namespace TintworkProbe
