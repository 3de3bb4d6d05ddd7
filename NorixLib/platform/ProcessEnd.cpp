/*
 * Installs a do-nothing assertion handler for all threads, then leaves through std::exit, _exit or
 * std::abort; none of these returns, so the cases need no break.
 */
#include "NorixLib/platform/ProcessEnd.h"

#include <cstdlib>
#include <unistd.h>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Assert.h"

namespace Norix {

namespace {
void ignoreAssertion(const AssertParameters&) {}
} // namespace

void terminateProcess(Terminate how) {
    setCustomAssertHandler(&ignoreAssertion, AssertHandlerScope::AllThreads);
    switch (how) {
    case Terminate::Exit: std::exit(1);
    case Terminate::Kill: ::_exit(3);
    case Terminate::Crash: std::abort();
    }
    NORIX_STOP();
}

} // namespace Norix
