/*
 * Turns the platform's directory notification into FileChange callbacks with String names. A
 * caller waits on the event handle or through waitForChange, then calls processChanges to collect
 * what has gathered.
 */
#include "NorixLib/io/DirectoryChangeWatcher.h"

#include "NorixLib/common/Exception.h"
#include "NorixLib/platform/ChangeNotification.h"

namespace Norix::Io {

// m_directory is declared before m_notification and so is filled first; the notification is built
// from it, as the parameter has been moved away.
DirectoryChangeWatcher::DirectoryChangeWatcher(Path directory)
    : m_directory(std::move(directory)),
      m_notification(std::make_unique<Platform::DirectoryNotification>(m_directory.nativeStr().toStdString())) {
    if (!m_notification->isOpen()) {
        throw Exception(String(u"Failed to create a handle for directory '") << m_directory.nativeStr() << u"': "
                                                                             << m_notification->error().c_str());
    }
}

// Defined here because the unique_ptr needs the complete DirectoryNotification, which the header
// only declares.
DirectoryChangeWatcher::~DirectoryChangeWatcher() = default;

int DirectoryChangeWatcher::getWaitEvent() const noexcept { return m_notification->handle(); }

bool DirectoryChangeWatcher::processChanges(const Function<void(FileChange, const String&)>& each) {
    return m_notification->takeChanges([&](Platform::ChangeKind kind, const std::string& name) {
        const FileChange change = kind == Platform::ChangeKind::Added     ? FileChange::Added
                                  : kind == Platform::ChangeKind::Removed ? FileChange::Removed
                                                                          : FileChange::Modified;
        each(change, String::fromUtf8(name.c_str(), int(name.size()), '?'));
    });
}

bool waitForChange(DirectoryChangeWatcher& watcher, int64_t milliseconds) {
    // Index 0 is the one handle passed in; every other result gives false.
    return Platform::waitForAny({watcher.getWaitEvent()}, milliseconds) == 0;
}

} // namespace Norix::Io
