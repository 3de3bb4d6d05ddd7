/*
 * Routes messages by window id to the queue of the thread that created the window.
 * createMessageWindow ties the id to the caller's queue, postMessage finds that queue and appends
 * to it, and dispatchOneMessage takes from its own thread's queue and calls the procedure. The
 * registry lock and a queue's lock are taken one after the other, not nested, which rules out a
 * deadlock between them.
 */
#include "NorixLib/base/platform/ThreadMessageQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace Norix::Platform {

namespace {

struct Message {
  MessageWindow window;
  uint32_t message;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<Message> messages;
};

struct Window {
  MessageProc procedure;
  // Shared so that a post under way keeps the queue alive even if its owning thread ends
  // meanwhile.
  std::shared_ptr<Queue> queue;
};

struct Registry {
  std::mutex mutex;
  std::map<MessageWindow, Window> windows;
  MessageWindow nextId = 1;
};

Registry& registry() {
  static Registry* instance = new Registry; // used by threads ending at exit
  return *instance;
}

std::shared_ptr<Queue>& threadQueue() {
  thread_local std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  return queue;
}

} // namespace

MessageWindow createMessageWindow(MessageProc procedure) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  const MessageWindow id = reg.nextId++;
  reg.windows.emplace(id, Window{procedure, threadQueue()});
  return id;
}

void destroyMessageWindow(MessageWindow window) {
  Registry& reg = registry();
  std::lock_guard lock(reg.mutex);
  reg.windows.erase(window);
}

bool postMessage(MessageWindow window, uint32_t message) {
  std::shared_ptr<Queue> queue;
  {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto found = reg.windows.find(window);
    if (found == reg.windows.end())
      return false;
    queue = found->second.queue;
  }
  {
    std::lock_guard lock(queue->mutex);
    queue->messages.push_back({window, message});
  }
  queue->arrived.notify_one();
  return true;
}

bool dispatchOneMessage(bool wait) {
  Queue& queue = *threadQueue();
  Message taken{};
  {
    std::unique_lock lock(queue.mutex);
    if (wait)
      queue.arrived.wait(lock, [&] { return !queue.messages.empty(); });
    if (queue.messages.empty())
      return false;
    taken = queue.messages.front();
    queue.messages.pop_front();
  }
  // Looked up only now, so a window destroyed while its message waited gets no call. The lock is
  // released before the call, which lets the procedure create, destroy or post to windows itself.
  MessageProc procedure = nullptr;
  {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto found = reg.windows.find(taken.window);
    if (found != reg.windows.end())
      procedure = found->second.procedure;
  }
  if (procedure)
    procedure(taken.window, taken.message);
  return true;
}

int32_t dispatchPendingMessages() {
  int32_t count = 0;
  // Messages that procedures post to this thread meanwhile are dispatched and counted too, and so
  // are dropped ones.
  while (dispatchOneMessage(false))
    ++count;
  return count;
}

int32_t pendingMessageCount() {
  Queue& queue = *threadQueue();
  std::lock_guard lock(queue.mutex);
  return int32_t(queue.messages.size());
}

} // namespace Norix::Platform
