#pragma once
// Assertions: a failed check is reported (position, condition, chosen
// parameter values, thread, build and system), logged, and answered through
// the assertion dialog, or by a handler a host installs for the whole
// process or for one thread. There is no desktop here: the dialog reports
// to the log handler and standard error and then takes its default answer
// (Dismiss; before the "Asserts" item has started, ignore this position
// from then on) unless a responder chooses another.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/string/String.h"

namespace Norix {

class SimpleTextSerializer;

struct AssertPosition {
    const char* file = "";
    int32_t line = 0;
};

/// Line first, then the file text byte by byte.
NORIX_API bool operator<(const AssertPosition& a, const AssertPosition& b);
NORIX_API bool operator==(const AssertPosition& a, const AssertPosition& b);

struct NORIX_API AssertParameters {
    bool preAssertDone = false;
    AssertPosition position;
    const char* condition = "";
    /// Source text of the extra parameters, separated by commas.
    const char* parameterNames = "";
    /// The parameter values written as text, separated by "###PARAMETER###";
    /// items of one value separated by "###FOO###BAR###". May be null.
    const SimpleTextSerializer* parameterValues = nullptr;

    /// The report text.
    String toString() const;
};

using AssertHandler = void (*)(const AssertParameters& parameters);

enum class AssertHandlerScope : int32_t { AllThreads = 0, CurrentThread = 1 };

/// Installs a handler (null: none for that scope) and returns the handler
/// that was in effect for the calling thread.
NORIX_API AssertHandler setCustomAssertHandler(AssertHandler handler, AssertHandlerScope scope);

NORIX_API void addIgnoredAssert(const AssertPosition& position);
NORIX_API bool isIgnoredAssert(const AssertPosition& position);
/// Empties the ignore list; the ignore-all answer stays in force.
NORIX_API void resetIgnoredAsserts();

/// Answers of the assertion dialog, by button id.
enum class AssertDialogAnswer : int32_t {
    Dismiss = 1234,
    DismissIgnoreThis = 1235,
    DismissIgnoreAll = 1236,
    GenerateMinidump = 1237,
    KillApp = 1238,
};

namespace Detail {

/// First step of a failed assertion; true means break into the debugger now.
NORIX_API bool preAssert(const AssertParameters& parameters);
/// Handles the assertion (dialog, ignore list); always true.
NORIX_API bool assertImpl(const AssertParameters& parameters);

/// Chooses the headless dialog's answer from the report text (an empty
/// Function restores the default answer). For hosts and tests.
using AssertDialogResponder = Function<AssertDialogAnswer(const String& report)>;
NORIX_API AssertDialogResponder setAssertDialogResponder(AssertDialogResponder responder);

/// From now on every assertion of every thread is ignored: no handler,
/// log or dialog runs. Lock-free and allocation-free, for the crash report.
NORIX_API void suppressAllAsserts() noexcept;

/// The text written to the parameter values so far. Defined with the
/// serializer in io/, the one call of this file that reaches up a layer.
NORIX_API String assertParameterValuesText(const SimpleTextSerializer& values);

/// The "Asserts" start-up item.
NORIX_API void startAssertsModule();
NORIX_API void stopAssertsModule();

} // namespace Detail

} // namespace Norix
