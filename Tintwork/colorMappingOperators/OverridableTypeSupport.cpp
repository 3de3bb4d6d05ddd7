// The overridable settings of the operators as value types: the stored form
// (the user's value; the override only while an entity walk passes the
// data, so saved files never carry a host's override), equality and, for
// numbers, the order of the effective values.

#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"
#include "NorixLib/model/entities/EntityVisitor.h"
#include "Tintwork/colorMappingOperators/Overridable.h"

namespace Norix {

template <class T>
void defineSerialization(SerializationVisitor& visitor, Overridable<T>& value) {
    visitor.namedValue(u"value", value.value);
    const Detail::SerializationContextList& contexts = visitor.contexts();
    if (contexts.getDecorator<IEntityVisitor>() == nullptr && contexts.getDecorator<IEntityMutator>() == nullptr) {
        return;
    }
    Optional<T> overrideValue;
    if (value.isOverridden) {
        overrideValue.emplace(value.overrideValue);
    }
    visitor.namedValue(u"override", overrideValue);
    if (!visitor.isWriting()) {
        value.isOverridden = overrideValue.hasValue();
        if (value.isOverridden) {
            value.overrideValue = *overrideValue;
        }
    }
}

} // namespace Norix

namespace Norix::DataObjects {
namespace {

bool sameRgb(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

} // namespace

template <>
struct ValueOperations<Overridable<float>> : DefaultValueOperations<Overridable<float>> {
    static constexpr int32_t kSupported = SupportedOperations::Ordered;
    static bool equal(const Overridable<float>& a, const Overridable<float>& b) {
        return a.value == b.value && a.isOverridden == b.isOverridden &&
               (!a.isOverridden || a.overrideValue == b.overrideValue);
    }
    /// Before, or unordered (a NaN).
    static bool less(const Overridable<float>& a, const Overridable<float>& b) {
        return !(a.effective() >= b.effective());
    }
    static void min(Overridable<float>& result, const Overridable<float>& a, const Overridable<float>& b) {
        result = less(a, b) ? a : b;
    }
    static void max(Overridable<float>& result, const Overridable<float>& a, const Overridable<float>& b) {
        result = !(b.effective() >= a.effective()) ? a : b;
    }
};

template <>
struct ValueOperations<Overridable<Rgb>> : DefaultValueOperations<Overridable<Rgb>> {
    static bool equal(const Overridable<Rgb>& a, const Overridable<Rgb>& b) {
        return sameRgb(a.value, b.value) && a.isOverridden == b.isOverridden &&
               (!a.isOverridden || sameRgb(a.overrideValue, b.overrideValue));
    }
};

} // namespace Norix::DataObjects

namespace Norix {
namespace {

const DataObjects::TypeRegistration<Overridable<Rgb>> g_overridableRgb{Overridable<Rgb>{}};
const DataObjects::TypeRegistration<Overridable<float>> g_overridableFloat{Overridable<float>{}};

} // namespace
} // namespace Norix
