#pragma once
// Converts data objects between types value by value: values that
// correspond (by name, then by the target's aliases) are carried over,
// converted where their types differ (nested objects recursively, other
// values through their XML text form); values without a counterpart are
// noted, and the converter's decision accepts or refuses the result. A
// target type may take the conversion over with an UpgradeHandler (related
// types) or a ConversionHandler in its user data. As a serialization context
// it is the IValueObjectConverter of the TypeConversion container feature.
// Two lists convert element by element, through their text form as a whole
// only when an element does not convert; a single value into a list gives
// a one-element list, and a one-element list into a single value gives that
// element.

#include <variant>

#include "NorixLib/base/Expected.h"
#include "NorixLib/model/conversion/ConversionHandlerBase.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/types/IValueObjectConverter.h"
#include "NorixLib/io/SerializationContext.h"

namespace Norix {

/// Runs when source and target types are related ("Pellam.UpgradeHandler").
struct NORIX_API UpgradeHandler : Detail::ConversionHandlerBase {
    static constexpr const char16_t* kUserDataKey = u"Pellam.UpgradeHandler";
    using ConversionHandlerBase::ConversionHandlerBase;
};
/// Runs when no upgrade handler did ("Pellam.ConversionHandler").
struct NORIX_API ConversionHandler : Detail::ConversionHandlerBase {
    static constexpr const char16_t* kUserDataKey = u"Pellam.ConversionHandler";
    using ConversionHandlerBase::ConversionHandlerBase;
};

class NORIX_API DataObjectConverter final : public DecoratorWrapperContext<DataObjects::IValueObjectConverter>,
                                            public DataObjects::IValueObjectConverter {
public:
    enum class Policy : uint32_t { AcceptLostSourceValues = 1, AcceptUnfilledTargetValues = 2 };
    enum class ConversionKind : int32_t {
        SameType = 0,
        RelatedTypes = 1,
        UnrelatedTypes = 2,
        UpgradeHandlerRan = 3,
        ConversionHandlerRan = 4,
    };
    enum class IssueReason : int32_t { NoCounterpart = 0, NotConverted = 1 };
    struct ValueIssue {
        DataObjects::PropertyPath path;
        IssueReason reason;
    };
    struct Context {
        ConversionKind kind = ConversionKind::SameType;
        const GenericObject* source = nullptr;
        GenericObject* target = nullptr;
        Optional<String> error;
        Stack<ValueIssue> lostSourceValues;
        Stack<ValueIssue> unfilledTargetValues;
    };
    using Decision = Function<bool(const Context&)>;

    /// Accepts a conversion without error whose issues the flags allow.
    explicit DataObjectConverter(Flags<Policy> policy = {});
    explicit DataObjectConverter(Decision decision);

    /// A new object of the type (a copy of the source for a null type).
    Expected<GenericObject, String> convertDataObject(const GenericObject& source,
                                                      const SharedPtr<DataObjects::TypeDefinition>& type) const;
    /// The target changes only on success.
    Expected<std::monostate, String> applyDataObject(const GenericObject& source, GenericObject& target) const;
    /// The invalid value when the conversion is refused.
    DataObjects::ValueObject convertObject(const DataObjects::ValueObject& source,
                                           const SharedPtr<DataObjects::TypeDefinition>& type) const override;

    /// Same names, an alias of the target naming the source, or a parent
    /// object type of either related to the other.
    static bool areTypesRelated(const DataObjects::TypeDefinition& a, const DataObjects::TypeDefinition& b);

private:
    Expected<std::monostate, String> handleConversion(const GenericObject& source, GenericObject& target) const;
    void handleImplicitConversion(Context& context) const;
    void handleCustomConversion(Context& context, bool related) const;
    /// Whether the target property received the source property's value:
    /// equal types share it, lists convert element by element (a single
    /// value and a one-element list stand for each other), objects convert
    /// as data objects, anything else through the text form.
    bool handleValueConversion(const GenericObject& source, const DataObjects::PropertyPath& sourcePath,
                               GenericObject& target, const DataObjects::PropertyPath& targetPath) const;
    /// The value written as XML and read back as the target property's
    /// type; false, the target unchanged, when that refuses.
    bool convertThroughSerialization(const GenericObject& source, const DataObjects::PropertyPath& sourcePath,
                                     GenericObject& target, const DataObjects::PropertyPath& targetPath) const;

    Decision m_decision;
};

NORIX_DECLARE_FLAGS_OPERATORS(DataObjectConverter::Policy)

namespace Detail {
/// The value converted through its XML text form into a value of the
/// type; entity references and type definitions are carried as themselves.
/// Empty when it does not read back as that type.
NORIX_API Optional<DataObjects::ValueObject> convertThroughText(const DataObjects::ValueObject& value,
                                                               const SharedPtr<DataObjects::TypeDefinition>& type);
} // namespace Detail

} // namespace Norix
