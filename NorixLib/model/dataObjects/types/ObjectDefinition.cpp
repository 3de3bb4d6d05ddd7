/*
 * Implements object types from their properties up. A property keeps its default and bounds in
 * value holders; a layout starts with the parent's properties, takes further ones in order and
 * then indexes the names; a definition owns the finished layout. A property's value index is its
 * position in that list, so inherited properties, copied first, keep theirs. For the value
 * operations the definition chooses between the native construct and destroy callbacks and the
 * Detail functions, which work on the ValueObject at the given address.
 */
#include "NorixLib/model/dataObjects/types/ObjectDefinition.h"

#include <unordered_map>

#include "NorixLib/base/StopException.h"
#include "NorixLib/common/Exception.h"
#include "NorixLib/model/conversion/IMemoryUsageCollector.h"
#include "NorixLib/model/dataObjects/types/IValueValidator.h"
#include "NorixLib/model/dataObjects/types/ObjectValueBridge.h"
#include "NorixLib/model/dataObjects/types/ValueRangeValidator.h"

namespace Norix::DataObjects {

namespace {

struct NameHash {
    size_t operator()(const String& name) const noexcept {
        uint64_t hash = 1469598103934665603ull;
        for (char16_t unit : name.view()) {
            // Xor before multiply makes the order of the characters count; the product wraps
            // modulo 2^64, which unsigned arithmetic defines.
            hash = (hash ^ uint64_t(unit)) * 1099511628211ull;
        }
        return size_t(hash);
    }
};

} // namespace

// --- PropertyDefinition ------------------------------------------------------

PropertyDefinition::PropertyDefinition(String name, SharedPtr<TypeDefinition> type)
    : m_name(std::move(name)), m_type(std::move(type)) {
    m_name.toIdentifier();
    // Taken after toIdentifier, so that both spellings hold the same identifier.
    m_nameUtf8 = m_name.toUtf8(0);
    m_defaultValue = Detail::makeValueHolderFor(m_type);
}

// Defined here because m_validator owns an IValueValidator, which the header only forward-declares
// and so could not delete.
PropertyDefinition::~PropertyDefinition() = default;

void PropertyDefinition::setupDefaultValue(const SourceVariableReference& value) {
    Detail::loadIntoHolder(m_defaultValue, m_type, value);
    // Set after the load, so a load that throws leaves the flag as it was.
    m_flags |= kExplicitDefault;
}

void PropertyDefinition::resetDefaultValue() {
    m_defaultValue = Detail::makeValueHolderFor(m_type);
    m_flags &= ~kExplicitDefault;
}

void PropertyDefinition::setupMinimumValue(const SourceVariableReference& value) {
    setupBound(m_minimumValue, value);
}

void PropertyDefinition::setupMaximumValue(const SourceVariableReference& value) {
    setupBound(m_maximumValue, value);
}

void PropertyDefinition::setupBound(SharedPtr<IValueHolder>& bound, const SourceVariableReference& value) {
    // Any bounds are kept: a minimum above the maximum makes every value the
    // maximum, and a type without Min and Max refuses values when they are
    // stored, through its own operations.
    Detail::loadIntoHolder(bound, m_type, value);
    // Rebuilt on each change because loadIntoHolder may put a new or cloned holder into the slot,
    // while the former validator was made from the old one. A bound not yet set is passed as a
    // null holder.
    m_validator = AutoPtr<IValueValidator>(new ValueRangeValidator(m_minimumValue, m_maximumValue, m_type));
}

// --- ObjectLayout ---------------------------------------------------------------

struct ObjectLayout::Body {
    SharedPtr<ObjectDefinition> parent;
    Stack<SharedPtr<PropertyDefinition>> properties;
    // Maps a name to its position in properties; empty until endLayout fills it.
    std::unordered_map<String, int32_t, NameHash> names{8};
    // Count of inherited properties at the front of the list; the local ones start at this
    // position.
    int32_t parentCount = 0;
};

// The source keeps no body, so its isValid turns false and its destructor deletes nothing.
ObjectLayout::ObjectLayout(ObjectLayout&& other) noexcept : m_body(std::exchange(other.m_body, nullptr)) {}

ObjectLayout& ObjectLayout::operator=(ObjectLayout&& other) noexcept {
    // Without this check a self-move would delete the body and then take the dangling pointer
    // back.
    if (this != &other) {
        delete m_body;
        m_body = std::exchange(other.m_body, nullptr);
    }
    return *this;
}

ObjectLayout::~ObjectLayout() { delete m_body; }

void ObjectLayout::beginLayout(SharedPtr<ObjectDefinition> parent) {
    // The new body is completed under an AutoPtr before the old one is deleted, so an exception
    // while copying the parent's list frees the new body and keeps the former layout.
    auto body = AutoPtr<Body>(new Body);
    if (parent) {
        for (const SharedPtr<PropertyDefinition>& property : parent->getLayout().getAllProperties()) {
            body->properties.add(property);
        }
        body->parentCount = body->properties.size();
    }
    body->parent = std::move(parent);
    body->names.max_load_factor(1.0f);
    delete m_body;
    m_body = body.release();
}

void ObjectLayout::addProperty(SharedPtr<PropertyDefinition> property) {
    // Read before the add: with 3 properties present the new one gets index 3, the slot it is
    // about to fill. The index lives in the property itself, so one PropertyDefinition cannot
    // stand at different positions in two layouts.
    property->setupValueIndex(m_body->properties.size());
    m_body->properties.add(std::move(property));
}

void ObjectLayout::endLayout() {
    for (int32_t n = 0; n < m_body->properties.size(); ++n) {
        const String& name = m_body->properties[n]->getName();
        // Inherited names are indexed too, so repeating a parent's name is a duplicate: with the
        // parent's x at 0 and an own x at 1, the second emplace fails and this throws.
        if (!m_body->names.emplace(name, n).second) {
            throw Exception(String(u"Duplicate property name ") + name.view().quoted() + u".");
        }
    }
}

bool ObjectLayout::isValid() const noexcept {
    // Missing or repeated names leave fewer names than properties. A begun layout without
    // properties has 0 of both and is valid even before endLayout.
    return m_body != nullptr && int64_t(m_body->names.size()) == m_body->properties.size();
}

const SharedPtr<ObjectDefinition>& ObjectLayout::getParentObject() const noexcept { return m_body->parent; }

ArrayView<const SharedPtr<PropertyDefinition>> ObjectLayout::getAllProperties() const noexcept {
    return {m_body->properties.data(), m_body->properties.size()};
}

ArrayView<const SharedPtr<PropertyDefinition>> ObjectLayout::getLocalProperties() const noexcept {
    // With 3 inherited properties in a list of 5, the view starts at position 3 and has length 2.
    return {m_body->properties.data() + m_body->parentCount, m_body->properties.size() - m_body->parentCount};
}

SharedPtr<PropertyDefinition> ObjectLayout::lookupProperty(StringView name) const {
    const auto found = m_body->names.find(String(name));
    return found != m_body->names.end() ? m_body->properties[found->second] : SharedPtr<PropertyDefinition>();
}

bool ObjectLayout::containsProperty(const PropertyDefinition* property) const noexcept {
    if (property == nullptr) {
        return false;
    }
    // The stored index makes this a single comparison instead of a search. It is -1 for a property
    // never added to a layout, and a property of another layout may have an index that fits here,
    // so the pointer decides. Inherited properties pass, being the same objects at the same
    // positions.
    const int32_t index = property->getValueIndex();
    return index >= 0 && index < m_body->properties.size() && m_body->properties[index].get() == property;
}

// --- ObjectDefinition -------------------------------------------------------------

ObjectDefinition::ObjectDefinition(const String& name, int32_t version, ObjectLayout layout)
    : TypeDefinition(name, Detail::valueObjectSize(), Detail::valueObjectAlignment()),
      m_version(version),
      m_layout(std::move(layout)) {}

// Size and alignment are those of the whole declaration, not of the ValueObject at its start, so
// storage made for this type has room for the native members as well.
ObjectDefinition::ObjectDefinition(const String& name, int32_t version, ObjectLayout layout,
                                   const DeclarationDescriptor& descriptor)
    : TypeDefinition(name, descriptor.size, descriptor.alignment),
      m_version(version),
      m_layout(std::move(layout)),
      m_construct(descriptor.construct),
      m_destroy(descriptor.destroy) {}

ObjectDefinition::~ObjectDefinition() = default;

bool ObjectDefinition::isEquivalentTo(const ObjectDefinition& other) const {
    // Parents and property types are compared as pointers, not by a nested isEquivalentTo: two
    // separately made types of the same name and content count as different. The cheap checks come
    // first, and the sizes are compared before the loop indexes both lists with one counter.
    if (!(getName() == other.getName()) || m_version != other.m_version || typeid(*this) != typeid(other) ||
        getSize() != other.getSize() || m_construct != other.m_construct || m_destroy != other.m_destroy ||
        m_layout.getParentObject() != other.m_layout.getParentObject()) {
        return false;
    }
    const auto mine = m_layout.getAllProperties();
    const auto theirs = other.m_layout.getAllProperties();
    if (mine.size() != theirs.size()) {
        return false;
    }
    for (int64_t i = 0; i < mine.size(); ++i) {
        if (!(mine[i]->getName() == theirs[i]->getName()) || mine[i]->getType() != theirs[i]->getType()) {
            return false;
        }
    }
    return true;
}

UnderlyingValueKind ObjectDefinition::getUnderlyingValueKind() const {
    // One callback is enough to make the type native; the dynamic constructor leaves both null.
    return m_construct != nullptr || m_destroy != nullptr ? UnderlyingValueKind::ObjectDeclaration
                                                          : UnderlyingValueKind::ValueObject;
}

bool ObjectDefinition::canCastTo(const SharedPtr<TypeDefinition>& target) const {
    // Walks from this type up to the root, so a derived type casts to its ancestors but an
    // ancestor does not cast to a derived type. The comparison is by address, and a null target
    // matches nothing.
    for (const ObjectDefinition* type = this; type != nullptr; type = type->m_layout.getParentObject().get()) {
        if (type == target.get()) {
            return true;
        }
    }
    return false;
}

void ObjectDefinition::constructDefaultValue(void* address) const {
    if (m_construct != nullptr) {
        m_construct(address);
    } else {
        Detail::constructObjectValue(*this, address);
    }
}

// A native declaration has no copy callback, so it is first constructed by default and then
// receives the source's object value by assignment. A dynamic value is copy-constructed in one
// step.
void ObjectDefinition::constructCopyValue(void* address, const void* source) const {
    if (m_construct != nullptr) {
        m_construct(address);
        if (address == source) {
            return;
        }
        try {
            Detail::copyObjectValue(address, source);
        } catch (...) {
            // the constructed declaration is not left behind half made
            if (m_destroy != nullptr) {
                m_destroy(address);
            }
            // Passed on after the cleanup, so the caller must treat the memory at address as
            // holding no value.
            throw;
        }
    } else {
        Detail::constructCopyObjectValue(address, source);
    }
}

void ObjectDefinition::destructValue(void* address) const noexcept {
    // Has to mirror the way the value was made: destructObjectValue ends only the ValueObject and
    // knows nothing of a native declaration around it.
    if (m_destroy != nullptr) {
        m_destroy(address);
    } else {
        Detail::destructObjectValue(address);
    }
}

bool ObjectDefinition::areValuesEqual(const void* a, const void* b) const {
    // The same address is equal without looking at any property.
    return a == b || Detail::areObjectValuesEqual(a, b);
}

void ObjectDefinition::copyValue(void* destination, const void* source) const {
    if (destination != source) {
        Detail::copyObjectValue(destination, source);
    }
}

bool ObjectDefinition::loadValue(void* destination, const SourceVariableReference& source) const {
    Detail::loadObjectValue(destination, source);
    return true;
}

void ObjectDefinition::storeValue(const void* value, const TargetVariableReference& target) const {
    Detail::storeObjectValue(value, target);
}

void ObjectDefinition::performBinaryOperation(Operation, void*, const void*, const void*) const {
    throw Exception(u"Operations are not supported on data object types!");
}

void ObjectDefinition::performTernaryOperation(Operation, void*, const void*, const void*, const void*) const {
    throw Exception(u"Operations are not supported on data object types!");
}

bool ObjectDefinition::isDefaultValue(const void*) const { NORIX_STOP(); }

void ObjectDefinition::serializeValue(const void* value, ISerializer& serializer) const {
    Detail::serializeObjectValue(value, serializer);
}

void ObjectDefinition::deserializeValue(void* value, IDeserializer& deserializer) const {
    Detail::deserializeObjectValue(value, deserializer);
}

void ObjectDefinition::collectMemoryUsage(const void* values, int64_t count, IMemoryUsageCollector& collector) const {
    const uint64_t stride = getStride();
    // The block is reported once as a whole, and the callback then steps through it by stride: 3
    // values with a stride of 32 report 96 bytes and are visited at offsets 0, 32 and 64.
    collector.reportMemory(values, uint64_t(count) * stride, this, [values, count, stride, &collector] {
        for (int64_t i = 0; i < count; ++i) {
            Detail::collectObjectValueMemory(static_cast<const char*>(values) + i * stride, collector);
        }
    });
}

void ObjectDefinition::collectMemoryUsage(const void* value, IMemoryUsageCollector& collector) const {
    collector.reportMemory(value, getSize(), this, [value, &collector] {
        Detail::collectObjectValueMemory(value, collector);
    });
}

Flags<TypeDefinition::VisitableType> ObjectDefinition::determineVisitableTypes() const {
    Flags<VisitableType> types;
    // The union covers inherited properties too, as getAllProperties includes them; a type without
    // properties yields no flags.
    for (const SharedPtr<PropertyDefinition>& property : m_layout.getAllProperties()) {
        types |= property->getType()->getVisitableTypes();
    }
    return types;
}

} // namespace Norix::DataObjects
