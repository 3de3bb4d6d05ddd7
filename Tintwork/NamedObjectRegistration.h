#pragma once
// An object type registered under a name of its own instead of the one its
// structure's C++ name gives: the records that belong to a class but are
// declared beside it (a list of them is a property of the class's Data, so
// they are complete before the class) take the class's name, as the nested
// record would ("Pellam.Irrin.TriangleObject.MbSnapshot").
//
//   const Tintwork::NamedObjectRegistration<TriangleMbSnapshot> g_snapshot(u"Pellam.Irrin.TriangleObject.MbSnapshot");

#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::Tintwork {

template <class D>
class NamedObjectRegistration {
public:
    /// `name` is a static text.
    explicit NamedObjectRegistration(const char16_t* name) {
        m_handler = DataObjects::Detail::setObjectOptionsHandler(
            TypeIndex::of<D>(), [name](Optional<DataObjects::Detail::ObjectRegistrationHook> hook, DataObjects::UserData*) {
                if (hook) {
                    hook->name = String(name);
                }
            });
    }
    NamedObjectRegistration(const NamedObjectRegistration&) = delete;
    NamedObjectRegistration& operator=(const NamedObjectRegistration&) = delete;
    ~NamedObjectRegistration() {
        if (m_handler) {
            DataObjects::Detail::unsetObjectOptionsHandler(TypeIndex::of<D>());
        }
    }

private:
    DataObjects::ObjectRegistration<D> m_data;
    bool m_handler = false;
};

} // namespace Norix::Tintwork
