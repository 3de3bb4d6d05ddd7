#pragma once
// A list value of a run-time element type: exactly one ListObject, the
// value of the built-in type "list". The default list is invalid (no
// element type). Copying copies the elements.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"

namespace Norix {

class NORIX_API GenericList {
public:
    GenericList() noexcept = default;
    explicit GenericList(DataObjects::ListObject list) noexcept : m_list(std::move(list)) {}
    /// An invalid list, then the other assigned to it.
    GenericList(const GenericList& other);
    GenericList(GenericList&& other) noexcept = default;
    GenericList& operator=(const GenericList& other) = default;
    GenericList& operator=(GenericList&& other) = default;
    ~GenericList();
    bool operator==(const GenericList& other) const { return m_list == other.m_list; }

    const DataObjects::ListObject& getListObject() const noexcept { return m_list; }
    DataObjects::ListObject& getListObject() noexcept { return m_list; }

    /// Nothing when both are the same definition; otherwise throws
    /// "List of type "A" cannot be viewed as a list of type "B"." (a null
    /// type is named "(null)").
    static void throwIfCannotView(const SharedPtr<DataObjects::TypeDefinition>& actual,
                                  const SharedPtr<DataObjects::TypeDefinition>& requested);

private:
    DataObjects::ListObject m_list;
};

/// The list's stored form; while a type inspector walks the structure, the
/// list content is not read. A failed read keeps the elements read before it.
NORIX_API void defineSerialization(SerializationVisitor& visitor, GenericList& value);

} // namespace Norix
