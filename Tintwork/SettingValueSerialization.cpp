/*
 * Serialises the value types that settings are built from: colour space ids, LUT parameters and
 * their flag sets, and overridable numbers and colours. Each overload serves both directions, and
 * the visitor decides which: the read path assigns to value, the write path leaves it alone.
 * Unnamed values are told apart by their position, so writing and reading must keep the same order
 * of calls.
 */
#include "Tintwork/SettingValueSerialization.h"

#include "NorixLib/base/Optional.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInSerialization.h"
#include "NorixLib/model/entities/EntityVisitor.h"

namespace Norix {
namespace {

// Each item is a single bit, so a set is stored by testing the items in turn: 10 is written as
// ConvertToLog and BuildInverse. Bits without an item are not written.
const GenericEnumItem kLutParamItems[] = {{1, u"Enabled"},
                                          {2, u"ConvertToLog"},
                                          {4, u"ApplyGamma"},
                                          {8, u"BuildInverse"},
                                          {16, u"ParallelizeParsing"}};
const EnumTypeInfo kLutParamInfo{TypeIndex::of<Lut::Params>(), 4, 1};

bool walksEntities(const SerializationVisitor& visitor) {
    return visitor.contexts().getDecorator<IEntityVisitor>() != nullptr ||
           visitor.contexts().getDecorator<IEntityMutator>() != nullptr;
}

template <class T>
void visitOverridable(SerializationVisitor& visitor, Overridable<T>& value) {
    visitor.namedValue(nullptr, value.value);
    // Without an entity visitor or mutator among the contexts, just the base value is visited, and
    // a read leaves the override fields as they were.
    if (!walksEntities(visitor)) {
        return;
    }
    // Carries flag and value as one optional. Reading an empty one clears the flag and resets
    // overrideValue to T{}.
    Optional<T> overridden;
    if (value.isOverridden) {
        overridden.emplace(value.overrideValue);
    }
    visitor.namedValue(nullptr, overridden);
    if (!visitor.isWriting()) {
        value.isOverridden = overridden.hasValue();
        value.overrideValue = overridden.hasValue() ? *overridden : T{};
    }
}

} // namespace

// One LUT parameter by item name (found through the visitor's namespace).
void defineSerialization(SerializationVisitor& visitor, Lut::Params& value);

void defineSerialization(SerializationVisitor& visitor, Lut::Params& value) {
    if (ISerializer* out = visitor.serializer()) {
        Detail::serializeEnum(*out, int64_t(value), kLutParamItems, kLutParamInfo);
        return;
    }
    // The enumeration reader refuses a name that is no item; a value that an
    // enumeration loader of the deserializer gives is taken as it is (a set
    // holding a bit beyond the five items ignores it).
    value = Lut::Params(Detail::deserializeEnum(*visitor.deserializer(), kLutParamItems, kLutParamInfo));
}

void defineSerialization(SerializationVisitor& visitor, ColorSpaceId& value) {
    // Goes through a String copy: writing stores the current name, and reading overwrites the copy
    // and builds a new id from it.
    String name = value.getName();
    defineSerialization(visitor, name);
    if (!visitor.isWriting()) {
        value = ColorSpaceId(std::move(name));
    }
}

void defineSerialization(SerializationVisitor& visitor, Overridable<float>& value) { visitOverridable(visitor, value); }
void defineSerialization(SerializationVisitor& visitor, Overridable<Rgb>& value) { visitOverridable(visitor, value); }

void defineSerialization(SerializationVisitor& visitor, Flags<Lut::Params>& value) {
    constexpr auto list = Detail::SerializerBase::GroupType::List;
    if (ISerializer* out = visitor.serializer()) {
        // enterList takes the count before any entry, so this loop must apply the same test as the
        // writing loop below.
        int32_t count = 0;
        for (const GenericEnumItem& item : kLutParamItems) {
            count += value.has(Lut::Params(item.value)) ? 1 : 0;
        }
        out->enterList(nullptr, count);
        for (const GenericEnumItem& item : kLutParamItems) {
            Lut::Params bit = Lut::Params(item.value);
            if (value.has(bit)) {
                visitor.namedValue("flag", bit);
            }
        }
        out->exitGroup(nullptr, list);
        return;
    }
    // Cleared first; each flag read adds its bit.
    IDeserializer& in = *visitor.deserializer();
    value = Flags<Lut::Params>();
    const int32_t count = in.enterList(nullptr);
    // A negative count means that the length is not known in advance, and the loop runs until the
    // group ends; otherwise exactly count entries are read.
    for (int32_t i = 0; count < 0 ? !in.isEndOfGroup(nullptr) : i < count; ++i) {
        Lut::Params bit = Lut::Params(0);
        visitor.namedValue("flag", bit);
        // OR makes the order of the entries irrelevant, and a repeated flag just sets the same bit
        // again.
        value |= Flags<Lut::Params>::fromRaw(uint32_t(bit));
    }
    in.exitGroup(nullptr, list);
}

} // namespace Norix
