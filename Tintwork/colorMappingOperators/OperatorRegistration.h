#pragma once
// How an operator class becomes known while the library loads: its Data type
// with the type database, the class with the entity database (creating new
// default instances), and its UI name and help text in the Data type's user
// data ("Pellam.Ui.Name", "Pellam.Ui.Description"). `OperatorEntity` gives a
// class the entity operations that answer from that registration.
//
//   class TintOperator : public OperatorEntity<TintOperator, UnaryColorMappingOperator> { ... };
//   const OperatorRegistration<TintOperator> g_tint;   // in the class's source

#include "NorixLib/model/dataObjects/native/ObjectRegistration.h"
#include "NorixLib/model/dataObjects/types/UserData.h"
#include "Tintwork/ClassRegistration.h"
#include "Tintwork/colorMappingOperators/ColorMappingOperator.h"
#include "Tintwork/colorMappingOperators/OperatorDescriptions.h"

namespace Norix {

/// The registered class name of operator class Op.
template <class Op>
struct OperatorClassName {
    static inline StringView value;
};

template <class Op, class Base>
class OperatorEntity : public Base {
public:
    using Base::Base;
    StringView getClassName() const override { return OperatorClassName<Op>::value; }
    EntityHolder<Entity> makeNewInstance() const override { return EntityHolder<Entity>(makeOperatorOf<Op>()); }
};

template <class Op>
class OperatorRegistration {
public:
    OperatorRegistration() {
        OperatorClassName<Op>::value = Tintwork::registerEntityClass<Op>(&makeOperatorOf<Op>);
        String shortName(OperatorClassName<Op>::value);
        if (shortName.view().startsWith(u"Pellam.")) {
            shortName = String(shortName.view().getSubstr(7));
        }
        String uiName = getOperatorUiName(shortName);
        if (!uiName.isEmpty()) {
            String description = getOperatorDescription(shortName);
            m_handler = DataObjects::Detail::setObjectOptionsHandler(
                TypeIndex::of<typename Op::Data>(),
                [uiName, description](Optional<DataObjects::Detail::ObjectRegistrationHook>,
                                      DataObjects::UserData* userData) {
                    if (userData == nullptr) {
                        return;
                    }
                    userData->setEntry<String>(String(u"Pellam.Ui.Name"), uiName);
                    if (!description.isEmpty()) {
                        userData->setEntry<String>(String(u"Pellam.Ui.Description"), description);
                    }
                });
        }
    }
    OperatorRegistration(const OperatorRegistration&) = delete;
    OperatorRegistration& operator=(const OperatorRegistration&) = delete;
    ~OperatorRegistration() {
        if (m_handler) {
            DataObjects::Detail::unsetObjectOptionsHandler(TypeIndex::of<typename Op::Data>());
        }
    }

private:
    DataObjects::ObjectRegistration<typename Op::Data> m_data;
    bool m_handler = false;
};

} // namespace Norix
