/*
 * Adapts a plain C++ struct to the data-object type system by supplying the operations of a
 * nontrivial type as callbacks over untyped addresses. makeSampleType looks up the registered
 * element types, passes them with the enumeration's description to SampleOperators, and wraps that
 * in a definition whose size and alignment come from SampleValue. The callbacks turn the raw
 * addresses back into references through sample(). Writing and reading visit the same members in
 * the same order under the same names, so a change to one must be mirrored in the other.
 */
#pragma once
// A nontrivial value type of three named values for tests and the probe:
// "x" a flt32, "tags" a list of strings, "mode" an enumeration (the one the
// caller describes). Writing and reading ask the serializer's filter first.

#include <cstdint>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/ListTypeDefinition.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"

namespace NorixTest {

struct SampleValue {
    float x = 0;
    // Default construction gives no element type here; constructDefaultValue supplies it, so a
    // SampleValue made directly lacks that step.
    Norix::DataObjects::ListObject tags;
    // Kept as a plain integer because the enumeration is known only at run time, through the
    // EnumTypeInfo.
    int32_t mode = 0;
};

class SampleOperators final : public Norix::DataObjects::NontrivialTypeDefinition::ITypeOperators {
public:
    using TypeDefinition = Norix::DataObjects::TypeDefinition;

    // The two type definitions are kept alive by shared ownership, while modeItems is only a view
    // of the caller's array.
    SampleOperators(Norix::SharedPtr<TypeDefinition> flt32, Norix::SharedPtr<Norix::DataObjects::ListTypeDefinition> tags,
                    Norix::EnumTypeInfo modeInfo, Norix::ArrayView<const Norix::GenericEnumItem> modeItems)
        : m_flt32(std::move(flt32)), m_tags(std::move(tags)), m_modeInfo(modeInfo), m_modeItems(modeItems) {}

    void serializeValue(const void* value, Norix::ISerializer& out) const override {
        const SampleValue& v = sample(value);
        // The filter sees type, name and address before the group is opened, so a refused member
        // leaves no empty group behind.
        if (out.accepts(Norix::TypeIndex::of<float>(), "x", &v.x)) {
            out.enterGroup("x");
            m_flt32->serializeValue(&v.x, out);
            // Closes with the name the group was opened with; the pair has to stay inside the same
            // accepts() branch to remain balanced.
            out.exitGroup("x", Norix::Detail::SerializerBase::GroupType::Group);
        }
        if (out.accepts(Norix::TypeIndex::of<Norix::DataObjects::ListObject>(), "tags", &v.tags)) {
            out.enterGroup("tags");
            m_tags->serializeValue(&v.tags, out);
            out.exitGroup("tags", Norix::Detail::SerializerBase::GroupType::Group);
        }
        // Asks with the enumeration's own type index, not that of int32_t, so a filter by type
        // sees the enumeration.
        if (out.accepts(m_modeInfo.type, "mode", &v.mode)) {
            out.enterGroup("mode");
            Norix::Detail::serializeEnum(out, v.mode, m_modeItems, m_modeInfo);
            out.exitGroup("mode", Norix::Detail::SerializerBase::GroupType::Group);
        }
    }
    // Reads into a value that is already constructed: a member the filter refuses keeps what it
    // held before.
    void deserializeValue(void* value, Norix::IDeserializer& in) const override {
        SampleValue& v = sample(value);
        if (in.accepts(Norix::TypeIndex::of<float>(), "x", &v.x)) {
            in.enterGroup("x");
            m_flt32->deserializeValue(&v.x, in);
            in.exitGroup("x", Norix::Detail::SerializerBase::GroupType::Group);
        }
        if (in.accepts(Norix::TypeIndex::of<Norix::DataObjects::ListObject>(), "tags", &v.tags)) {
            in.enterGroup("tags");
            m_tags->deserializeValue(&v.tags, in);
            in.exitGroup("tags", Norix::Detail::SerializerBase::GroupType::Group);
        }
        if (in.accepts(m_modeInfo.type, "mode", &v.mode)) {
            in.enterGroup("mode");
            // The result is narrowed to the 32 bits of the field.
            v.mode = int32_t(Norix::Detail::deserializeEnum(in, m_modeItems, m_modeInfo));
            in.exitGroup("mode", Norix::Detail::SerializerBase::GroupType::Group);
        }
    }
    // The float is compared exactly: a value whose x is NaN is unequal even to itself, while 0.0
    // and -0.0 count as equal.
    bool areValuesEqual(const void* a, const void* b) const override {
        return sample(a).x == sample(b).x && sample(a).tags == sample(b).tags && sample(a).mode == sample(b).mode;
    }
    Norix::DataObjects::UnderlyingValueKind getUnderlyingValueKind() const override {
        return Norix::DataObjects::UnderlyingValueKind::None;
    }
    // The empty set agrees with performOperation, which throws for whatever it is asked; adding an
    // operation means changing both.
    Norix::Flags<TypeDefinition::Operation> getSupportedOperations() const override { return {}; }
    void performOperation(TypeDefinition::Operation, void*, const void*, const void*, const void*) const override {
        throw Norix::Exception(u"Unsupported operation.");
    }
    // Expects raw storage of the type's size and alignment, not a living value, since nothing is
    // destroyed first.
    void constructDefaultValue(void* address) const override {
        SampleValue* made = ::new (address) SampleValue();
        made->tags = Norix::DataObjects::ListObject(m_tags->getElementType(), true);
    }
    void constructCopyValue(void* address, const void* source) const override {
        ::new (address) SampleValue(sample(source));
    }
    // Ends the value's life but does not free the storage, which the caller provided.
    void destructValue(void* address) const noexcept override { sample(address).~SampleValue(); }
    void copyValue(void* destination, const void* source) const override { sample(destination) = sample(source); }
    // Both addresses must hold living values, and the source still needs destructValue afterwards.
    void moveValue(void* destination, void* source) const override {
        sample(destination) = std::move(sample(source));
    }
    void collectMemoryUsage(const void*, Norix::DataObjects::IMemoryUsageCollector&) const override {}

private:
    // The cast is unchecked, so the address must be that of a SampleValue.
    static SampleValue& sample(void* value) { return *static_cast<SampleValue*>(value); }
    static const SampleValue& sample(const void* value) { return *static_cast<const SampleValue*>(value); }

    Norix::SharedPtr<TypeDefinition> m_flt32;
    Norix::SharedPtr<Norix::DataObjects::ListTypeDefinition> m_tags;
    Norix::EnumTypeInfo m_modeInfo;
    Norix::ArrayView<const Norix::GenericEnumItem> m_modeItems; ///< must outlive the type
};

/// The sample type named `name` over the registered "flt32" and "string";
/// `modeItems` must outlive the type.
inline Norix::SharedPtr<Norix::DataObjects::TypeDefinition> makeSampleType(
    const char16_t* name, Norix::EnumTypeInfo modeInfo, Norix::ArrayView<const Norix::GenericEnumItem> modeItems) {
    using namespace Norix::DataObjects;
    Norix::SharedPtr<TypeDefinition> flt32 = TypeDatabase::lookupTypeDefinition(Norix::String(u"flt32"));
    Norix::SharedPtr<TypeDefinition> string = TypeDatabase::lookupTypeDefinition(Norix::String(u"string"));
    // Checked before the list type is built from the string type, so a missing registration ends
    // in an exception here.
    if (!flt32 || !string) {
        throw Norix::Exception(u"The sample type needs the types \"flt32\" and \"string\".");
    }
    return Norix::makeSharedPtr<NontrivialTypeDefinition>(
        Norix::String(name), sizeof(SampleValue), alignof(SampleValue),
        Norix::makeAutoPtr<SampleOperators>(flt32, ListTypeDefinition::makeListType(string), modeInfo, modeItems),
        nullptr);
}

} // namespace NorixTest
