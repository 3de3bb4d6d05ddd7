// Crash verbs: crash on purpose with the crash handler installed, so that
// the report pair can be checked from outside.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <stdexcept>
#include <string>

#include "NorixLib/platform/CrashHandler.h"
#include "NorixLib/tools/norix_probe/Verbs.h"

namespace {

class ProbeCrashHandler final : public Norix::AbstractCrashHandler {
public:
    using AbstractCrashHandler::AbstractCrashHandler;
};

volatile int g_zero = 0;

[[gnu::noinline]] void crashBySegv() {
    int* volatile address = nullptr;
    std::printf("%d\n", *address);
}

[[gnu::noinline]] void crashByHeap() {
    // A double free: the allocator detects the broken heap and aborts from
    // inside malloc's own code.
    char* volatile block = static_cast<char*>(std::malloc(64));
    std::free(block);
    std::free(block);
    char* volatile more = static_cast<char*>(std::malloc(64));
    std::free(more);
}

int crash(std::span<char* const> args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: crash segv|abort|throw|fpe|heap FOLDER\n");
        return 2;
    }
    std::string kind = args[0];
    Norix::installCrashHandler(args[1], Norix::DumpType::Standard,
                               Norix::AutoPtr<Norix::AbstractCrashHandler>(new ProbeCrashHandler(args[1], "norix_probe")));
    if (kind == "segv") {
        crashBySegv();
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "throw") {
        throw std::runtime_error("probe failure");
    } else if (kind == "fpe") {
        std::printf("%d\n", 7 / g_zero);
    } else if (kind == "heap") {
        crashByHeap();
    } else if (kind == "term") {
        std::printf("waiting\n");
        std::fflush(stdout);
        for (;;) {
            pause();
        }
    } else {
        std::fprintf(stderr, "crash: unknown kind '%s'\n", kind.c_str());
        return 2;
    }
    return 0;
}

} // namespace

namespace NorixProbe {

const Verb kCrashVerbs[] = {
    {"crash", "segv|abort|throw|fpe|heap|term FOLDER  crash on purpose, writing the report pair into FOLDER", &crash},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
