#pragma once
// File format handlers and the list that picks one. A handler describes one
// format: the operations it supports on files and data sources, its
// description, content type and extensions. A FileFormatsList makes one
// handler of each class of a family and answers which handler fits a
// content type, data source or path, and which file filters and extensions
// a file dialog offers. Concrete handlers and lists belong to the programs.

#include <cstdint>

#include "NorixLib/base/ArrayView.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/FileSystem.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/model/Entity.h"
#include "NorixLib/model/EntityClassInfo.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/ContentType.h"

namespace Norix {

class IDataSource;

class NORIX_API IFileFormatHandler : public Entity {
public:
    enum class Operation : int32_t { Read = 0, Write = 1 };
    enum class Capability : uint32_t {
        ReadFile = 1,
        ReadDataSource = 2,
        WriteFile = 4,
        WriteDataSource = 8,
        /// The handler's filter belongs to the group getFileFilters lists first.
        Primary = 16,
    };

    virtual Flags<Capability> getCapabilities() const = 0;
    virtual const String& getDescription() const = 0;
    virtual const Io::ContentType& getContentType() const = 0;
    /// Without the dot.
    virtual ArrayView<const String> getFileExtensions() const = 0;
    virtual Optional<Io::FileFilter> getFileFilter(Operation operation) const;
    /// An empty operation means either.
    virtual bool canHandle(const IDataSource& source, Optional<Operation> operation) const;
    virtual bool canHandle(const Io::Path& path, Optional<Operation> operation) const;
    virtual bool canHandle(const Io::ContentType& contentType, Optional<Operation> operation) const;

    static StringView registerEntityClass();
};

NORIX_DECLARE_FLAGS_OPERATORS(IFileFormatHandler::Capability)

class NORIX_API FileFormatsList {
public:
    enum class FileFilterOption : uint32_t { PrimaryOnly = 1, ExcludePrimary = 2 };
    using Operation = IFileFormatHandler::Operation;

    /// The first handler in list order that can handle it; empty when none.
    EntityHolder<IFileFormatHandler> findHandler(const Io::ContentType& contentType, Optional<Operation> operation) const;
    EntityHolder<IFileFormatHandler> findHandler(const IDataSource& source, Optional<Operation> operation) const;
    EntityHolder<IFileFormatHandler> findHandler(const Io::Path& path, Optional<Operation> operation) const;
    /// The primary group, then the others, each sorted by description.
    Stack<Io::FileFilter> getFileFilters(Operation operation, Flags<FileFilterOption> options = {}) const;
    Stack<String> getFileExtensions(Operation operation, Flags<FileFilterOption> options = {}) const;

    const Stack<EntityHolder<IFileFormatHandler>>& getHandlers() const noexcept { return m_handlers; }

protected:
    /// One handler per class, in the given order; creation errors pass out.
    explicit FileFormatsList(const Stack<EntityClassInfo>& classes);
    /// One handler per concrete class derived from the base.
    explicit FileFormatsList(const EntityClassInfo& baseClass);

private:
    void addHandlers(const Stack<EntityClassInfo>& classes);

    Stack<EntityHolder<IFileFormatHandler>> m_handlers;
};

NORIX_DECLARE_FLAGS_OPERATORS(FileFormatsList::FileFilterOption)

} // namespace Norix
