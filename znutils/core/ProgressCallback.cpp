/*
 * Implements the shared part of a progress object: the step total, the sub-callback list and
 * message output. The variadic print functions pack their arguments and pass them to printAt,
 * which feeds the derived class's vprint first and an attached print extension second. An error
 * chain becomes one print call per record.
 */
#include "znutils/core/ProgressCallback.h"


#include "znutils/core/CLocale.h"
#include "znutils/core/DefaultProgressCallbackOnce.h"
#include "znutils/core/TextBuffer.h"

namespace ZnUtils {

ProgressCallback::~ProgressCallback() = default;

int ProgressCallback::reset() {
  total.store(0);
  // The lookup keeps a repeated reset from attaching a second extension.
  if (!queryInterface(ProgressCallbackOnce::kInterfaceId))
    addInterface(new DefaultProgressCallbackOnce(this), 1);
  return 1;
}

// The floor of 1 applies only here; reset stores 0 and addTotal adds without a check.
void ProgressCallback::setTotal(int n) { total.exchange(n <= 0 ? 1 : n); }

void ProgressCallback::setAbort(int flag) {
  for (ProgressSubCallback *object : subCallbacks)
    object->setAbort(flag);
}

int ProgressCallback::addSubCallback(ProgressSubCallback *object) {
  if (hasSubCallback(object))
    return 0;
  // A result of 0 can therefore also mean that the append failed.
  return subCallbacks.append(object) ? 1 : 0;
}

int ProgressCallback::removeSubCallback(ProgressSubCallback *object) {
  for (int32_t i = 0; i < subCallbacks.count; ++i) {
    if (subCallbacks[i] != object)
      continue;
    // Order is not kept: removing A from A, B, C leaves C, B. One match is enough because
    // addSubCallback refuses duplicates.
    subCallbacks[i] = subCallbacks[subCallbacks.count - 1];
    subCallbacks.setCount(subCallbacks.count - 1);
    return 1;
  }
  return 0;
}

int ProgressCallback::hasSubCallback(ProgressSubCallback *object) {
  for (ProgressSubCallback *entry : subCallbacks)
    if (entry == object)
      return 1;
  return 0;
}

void ProgressCallback::printAt(int level, const char *format, va_list args) {
  const CLocaleScope c; // numbers in progress lines keep a "."
  // vprint may consume the list it is given, so it gets a copy and args stays unread for the
  // extension.
  va_list copy;
  va_copy(copy, args);
  vprint(level, format, copy);
  va_end(copy);
  auto *extension = static_cast<ProgressPrintExtension *>(queryInterface(ProgressPrintExtension::kInterfaceId));
  if (extension && extension->enabled)
    extension->printMessage(level, format, args, 0);
}

// Expects the enclosing function to name its last fixed parameter "format".
#define ZN_PROGRESS_PRINT_AT(level)                                                                \
  va_list args;                                                                                    \
  va_start(args, format);                                                                          \
  printAt(level, format, args);                                                                    \
  va_end(args)

void ProgressCallback::print(int level, const char *format, ...) { ZN_PROGRESS_PRINT_AT(level); }
void ProgressCallback::debug(const char *format, ...) { ZN_PROGRESS_PRINT_AT(kLevelDebug); }
void ProgressCallback::warning(const char *format, ...) { ZN_PROGRESS_PRINT_AT(kLevelWarning); }
void ProgressCallback::error(const char *format, ...) { ZN_PROGRESS_PRINT_AT(kLevelError); }
void ProgressCallback::info(const char *format, ...) { ZN_PROGRESS_PRINT_AT(kLevelInfo); }

#undef ZN_PROGRESS_PRINT_AT

void ProgressCallback::printErrorCode(const ErrorCode &error) {
  if (!error) {
    print(kLevelErrorChain, "%s", "No error");
    return;
  }
  bool first = true;
  for (const ErrorCode::Record *record = error.head(); record; record = record->cause) {
    char storage[500];
    TextBuffer line(storage, sizeof storage, 0);
    // Causes share one indent whatever their depth: "[io] 5: failed" is followed by "  7" for a
    // cause with neither context nor message.
    if (!first)
      line.append("  ");
    first = false;
    if (record->context) {
      line.append("[");
      line.append(record->context);
      line.append("] ");
    }
    line.appendInt(record->code, 10);
    if (record->message[0]) {
      line.append(": ");
      line.append(record->message);
    }
    // The line goes in as an argument, so a percent sign in a message is not taken as a
    // conversion.
    print(kLevelErrorChain, "%s", line.c_str());
  }
}

} // namespace ZnUtils
