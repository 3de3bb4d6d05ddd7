/*
 * Reports changes in one directory through inotify and offers an eventfd that another thread can
 * signal, both as descriptors that waitForAny can poll together. After a wait returns an index,
 * the owner of that handle drains it with takeChanges or clears it with reset. Polling consumes
 * nothing, so a handle left undrained ends the next wait at once.
 */
#include "NorixLib/platform/ChangeNotification.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Norix::Platform {

DirectoryNotification::DirectoryNotification(const std::string& directory) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        m_error = std::strerror(errno);
        return;
    }
    constexpr uint32_t mask = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_MODIFY | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;
    m_watch = ::inotify_add_watch(m_fd, directory.c_str(), mask);
    if (m_watch < 0) {
        m_error = std::strerror(errno);
        close();
    }
}

DirectoryNotification::~DirectoryNotification() { close(); }

void DirectoryNotification::close() noexcept {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_watch = -1;
}

bool DirectoryNotification::takeChanges(const Function<void(ChangeKind, const std::string&)>& each) {
    if (!isOpen()) return false;
    // Room for sixteen events with the longest file name; read fails if not even the next event
    // fits. The cast below needs the alignment.
    alignas(struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
    bool gone = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                gone = true;
                continue;
            }
            if (event->len == 0) continue;
            const std::string name(event->name);
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                each(ChangeKind::Added, name);
            } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                each(ChangeKind::Removed, name);
            } else {
                each(ChangeKind::Modified, name);
            }
        }
    }
    // Closing waits until the queue is drained, so changes read along with the end are still
    // handed out.
    if (gone) {
        close();
        return false;
    }
    return true;
}

WakeEvent::WakeEvent() { m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

WakeEvent::~WakeEvent() {
    if (m_fd >= 0) ::close(m_fd);
}

void WakeEvent::set() noexcept {
    // An eventfd adds up what is written, and one read takes the sum and zeroes it, so three calls
    // of set need one reset.
    const uint64_t one = 1;
    if (m_fd >= 0) (void)!::write(m_fd, &one, sizeof one);
}

void WakeEvent::reset() noexcept {
    uint64_t value = 0;
    if (m_fd >= 0) (void)!::read(m_fd, &value, sizeof value);
}

int waitForAny(const std::vector<int>& handles, int64_t timeoutMilliseconds) {
    std::vector<struct pollfd> polls;
    for (int handle : handles) polls.push_back({handle, POLLIN, 0});
    // poll takes an int, so 3000000000 is cut to INT_MAX instead of wrapping to a negative,
    // endless wait.
    const int timeout = timeoutMilliseconds < 0 ? -1 : int(std::min<int64_t>(timeoutMilliseconds, INT_MAX));
    int ready;
    do {
        ready = ::poll(polls.data(), polls.size(), timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return -2;
    if (ready == 0) return -1;
    for (size_t i = 0; i < polls.size(); ++i) {
        // Errors and hang-ups also set revents, so they count as ready; with several ready, the
        // lowest index wins.
        if (polls[i].revents != 0) return int(i);
    }
    return -1;
}

} // namespace Norix::Platform
