/*
 * Matches file format handlers to what a caller has in hand and builds the filters for a file
 * dialog. A list creates its handlers once, in its constructor, and keeps them in m_handlers;
 * lookups then walk that stack and ask the canHandle overload for the key's type. The overloads
 * combine a capability test with a comparison of content type or extension, both ignoring case.
 * Filters come from the handlers' getFileFilter, and the extension list is derived from those
 * filters, so the two agree on order and options.
 */
#include "NorixLib/model/io/FileFormats.h"

#include <algorithm>

#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/io/DataSource.h"

namespace Norix {

namespace {

using Capability = IFileFormatHandler::Capability;
using Operation = IFileFormatHandler::Operation;

// Whether the capabilities allow the operation, given the flags that stand
// for reading and for writing; an empty operation needs either, an unknown
// one is not tested.
bool allows(Flags<Capability> capabilities, Optional<Operation> operation, Flags<Capability> read,
            Flags<Capability> write) {
    if (!operation) return capabilities.hasAny(read | write);
    if (*operation == Operation::Read) return capabilities.hasAny(read);
    if (*operation == Operation::Write) return capabilities.hasAny(write);
    // Callers go on to compare the type or extension, so an unknown operation is decided by that
    // alone.
    return true;
}

} // namespace

// Stricter than canHandle: just the file capabilities count. A handler with ReadFile |
// ReadDataSource (1 + 2 = 3) gives a filter for Read, but none for Write, which needs the bit 4. A
// handler without extensions gives none either.
Optional<Io::FileFilter> IFileFormatHandler::getFileFilter(Operation operation) const {
    const ArrayView<const String> extensions = getFileExtensions();
    if (extensions.size() == 0) return {};
    const Flags<Capability> capabilities = getCapabilities();
    const bool fits = (operation == Operation::Read && capabilities.has(Capability::ReadFile)) ||
                      (operation == Operation::Write && capabilities.has(Capability::WriteFile));
    if (!fits) return {};
    Io::FileFilter filter;
    filter.description = getDescription();
    filter.extensions = Array<String>(extensions.size());
    for (int64_t i = 0; i < extensions.size(); ++i) filter.extensions[i] = extensions[i];
    return filter;
}

// File and data source capabilities count alike, as a content type alone doesn't tell where the
// bytes are. With an empty operation the capabilities are not tested here, unlike in the other two
// overloads.
bool IFileFormatHandler::canHandle(const Io::ContentType& contentType, Optional<Operation> operation) const {
    if (operation && (*operation == Operation::Read || *operation == Operation::Write) &&
        !allows(getCapabilities(), operation, Capability::ReadFile | Capability::ReadDataSource,
                Capability::WriteFile | Capability::WriteDataSource)) {
        return false;
    }
    return StringView::equalsCi(getContentType().text().view(), contentType.text().view());
}

bool IFileFormatHandler::canHandle(const IDataSource& source, Optional<Operation> operation) const {
    if (!allows(getCapabilities(), operation, Capability::ReadDataSource, Capability::WriteDataSource)) return false;
    // A source that doesn't know its content type matches no handler here; the name or the bytes
    // are not consulted.
    const Optional<Io::ContentType> contentType = source.getContentType();
    return contentType && canHandle(*contentType, operation);
}

bool IFileFormatHandler::canHandle(const Io::Path& path, Optional<Operation> operation) const {
    if (!allows(getCapabilities(), operation, Capability::ReadFile, Capability::WriteFile)) return false;
    // The handlers list extensions without the dot, so the comparison relies on extension()
    // leaving it out too. "PNG" matches a listed "png".
    const StringView extension = path.extension();
    for (const String& candidate : getFileExtensions()) {
        if (StringView::equalsCi(candidate.view(), extension)) return true;
    }
    return false;
}

// The static local makes registration happen once, however often and from whichever thread this is
// called.
StringView IFileFormatHandler::registerEntityClass() {
    static const StringView name = registerAbstractClass<IFileFormatHandler>();
    return name;
}

FileFormatsList::FileFormatsList(const Stack<EntityClassInfo>& classes) { addHandlers(classes); }

FileFormatsList::FileFormatsList(const EntityClassInfo& baseClass) {
    addHandlers(EntityDatabase::getNonAbstractClasses(baseClass));
}

void FileFormatsList::addHandlers(const Stack<EntityClassInfo>& classes) {
    for (const EntityClassInfo& info : classes) {
        // Asking for the name completes the class information.
        EntityHolder<Entity> entity =
            Entity::makeEntityByClassNameImpl(info.getClassName(), EntityClassInfo::of<IFileFormatHandler>());
        // The new pointer shares ownership with the entity and merely changes the type. The cast
        // is not checked at run time, so the classes given must derive from IFileFormatHandler.
        m_handlers.push(EntityHolder<IFileFormatHandler>(
            SharedPtr<IFileFormatHandler>(entity.sharedPtr(), static_cast<IFileFormatHandler*>(entity.get()))));
    }
}

// One loop serves the three kinds of key; the type of Key selects the canHandle overload. When two
// handlers accept the same key, the earlier one hides the later.
template <class Key>
static EntityHolder<IFileFormatHandler> findFirst(const Stack<EntityHolder<IFileFormatHandler>>& handlers,
                                                  const Key& key, Optional<Operation> operation) {
    for (const EntityHolder<IFileFormatHandler>& handler : handlers) {
        if (handler->canHandle(key, operation)) return handler;
    }
    return {};
}

EntityHolder<IFileFormatHandler> FileFormatsList::findHandler(const Io::ContentType& contentType,
                                                              Optional<Operation> operation) const {
    return findFirst(m_handlers, contentType, operation);
}

EntityHolder<IFileFormatHandler> FileFormatsList::findHandler(const IDataSource& source,
                                                              Optional<Operation> operation) const {
    return findFirst(m_handlers, source, operation);
}

EntityHolder<IFileFormatHandler> FileFormatsList::findHandler(const Io::Path& path,
                                                              Optional<Operation> operation) const {
    return findFirst(m_handlers, path, operation);
}

// The two options remove one group each. With both set (1 | 2 = 3) neither block below runs and
// the result is empty.
Stack<Io::FileFilter> FileFormatsList::getFileFilters(Operation operation, Flags<FileFilterOption> options) const {
    Stack<Io::FileFilter> primary, others;
    for (const EntityHolder<IFileFormatHandler>& handler : m_handlers) {
        if (Optional<Io::FileFilter> filter = handler->getFileFilter(operation)) {
            (handler->getCapabilities().has(Capability::Primary) ? primary : others).push(std::move(*filter));
        }
    }
    // std::sort is not stable, so filters with equal descriptions may come out in either order.
    const auto byDescription = [](const Io::FileFilter& a, const Io::FileFilter& b) {
        return (a.description.view() <=> b.description.view()) < 0;
    };
    Stack<Io::FileFilter> result;
    if (!options.has(FileFilterOption::ExcludePrimary)) {
        std::sort(primary.begin(), primary.end(), byDescription);
        for (Io::FileFilter& filter : primary) result.push(std::move(filter));
    }
    if (!options.has(FileFilterOption::PrimaryOnly)) {
        std::sort(others.begin(), others.end(), byDescription);
        for (Io::FileFilter& filter : others) result.push(std::move(filter));
    }
    return result;
}

// Extensions follow the order of the filters and are not made unique: two formats that both list
// "dat" give it twice.
Stack<String> FileFormatsList::getFileExtensions(Operation operation, Flags<FileFilterOption> options) const {
    Stack<String> extensions;
    for (const Io::FileFilter& filter : getFileFilters(operation, options)) {
        for (const String& extension : filter.extensions) extensions.push(extension);
    }
    return extensions;
}

namespace {
// Registers the class during static initialization, without anyone having to call for it.
const StringView g_handlerClass = IFileFormatHandler::registerEntityClass();
} // namespace

} // namespace Norix
