/*
 * Remembers which 128-bit message keys have been reported, so that a caller can print each message
 * once. Every access to the set takes the mutex; the owner pointer is only handed back and is not
 * deleted here.
 */
#include "znutils/core/DefaultProgressCallbackOnce.h"

#include "znutils/core/ProgressCallback.h"

namespace ZnUtils {

namespace {
constexpr uint32_t kExpectedKeys = 10;
constexpr float kLoadFactor = 0.8f;
constexpr float kLowerFactor = 0.25f;
} // namespace

DefaultProgressCallbackOnce::DefaultProgressCallbackOnce(ProgressCallback *owner)
    : owner(owner), reported(kExpectedKeys, kLoadFactor, kLowerFactor) {}

PluginBase *DefaultProgressCallbackOnce::getOwner() { return owner; }

// The destructor is private, so the object must come from new and end here; no pointer to it may
// be used afterwards.
void DefaultProgressCallbackOnce::release() { delete this; }

void DefaultProgressCallbackOnce::clearReported() {
  std::lock_guard<std::mutex> guard(lock);
  reported.clear();
}

int DefaultProgressCallbackOnce::forgetReported(uint64_t keyLow, uint64_t keyHigh) {
  std::lock_guard<std::mutex> guard(lock);
  return reported.remove(Key{keyLow, keyHigh}) ? 1 : 0;
}

int DefaultProgressCallbackOnce::isNotReported(uint64_t keyLow, uint64_t keyHigh) {
  std::lock_guard<std::mutex> guard(lock);
  return reported.contains(Key{keyLow, keyHigh}) ? 0 : 1;
}

// Testing and inserting under one lock means that, of several threads marking the same key, only
// the first gets 1 once the key is stored.
int DefaultProgressCallbackOnce::markReported(uint64_t keyLow, uint64_t keyHigh) {
  std::lock_guard<std::mutex> guard(lock);
  const Key key{keyLow, keyHigh};
  if (reported.contains(key))
    return 0;
  // A set that cannot grow any more still lets the message through.
  reported.findOrInsert(key);
  return 1;
}

uint32_t DefaultProgressCallbackOnce::capacity() {
  std::lock_guard<std::mutex> guard(lock);
  return reported.getCapacity();
}

} // namespace ZnUtils
