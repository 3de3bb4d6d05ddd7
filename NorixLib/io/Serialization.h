#pragma once
// Serializer and deserializer interfaces as the foundation core uses them.
// Every value type has one free defineSerialization(SerializationVisitor&,
// T&) that describes writing and reading at once: the visitor holds exactly
// one of a serializer (writing) or a deserializer (reading). Each serializer
// carries an optional value filter and a list of attached decorators.

#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Object.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/ReadWindow.h"
#include "NorixLib/io/SerializationContext.h"
#include "NorixLib/io/SerializationContextList.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix {

/// Asked before every value, named or not; false skips the value (nothing
/// written, nothing read). `contexts` is the asking side's decorator list,
/// through which a filter finds its owner; `name` is null for unnamed values.
using PropertyFilter = bool (*)(const Detail::SerializationContextList* contexts, TypeIndex type, const char* name,
                                void* value);

namespace Detail {

/// What the two interfaces share: the kinds of group, the scope that closes
/// a group with exitGroup once its content is done (or with leaveGroup while
/// an exception passes), the decorator list and the property filter.
class SerializerBase : public SerializationContextList {
public:
    enum class GroupType : int32_t { Plain = 0, Group = 0, List = 1, Block = 2 };

    /// Null unless the implementation inspects or filters.
    PropertyFilter propertyFilter = nullptr;

    /// True when there is no filter or the filter accepts the value (the
    /// filter may look at the value, never change it).
    bool accepts(TypeIndex type, const char* name, const void* value) const {
        return propertyFilter == nullptr || propertyFilter(this, type, name, const_cast<void*>(value));
    }
    SerializationContextList& contexts() noexcept { return *this; }
    const SerializationContextList& contexts() const noexcept { return *this; }

    /// An entered group of either side; close() it when its content is done.
    template <class Side>
    class GroupScope {
    public:
        GroupScope(Side& side, const char* name, GroupType type, bool open = true) noexcept
            : m_side(side), m_name(name), m_type(type), m_open(open) {}
        GroupScope(const GroupScope&) = delete;
        GroupScope& operator=(const GroupScope&) = delete;
        ~GroupScope() {
            if (m_open) {
                try {
                    m_side.leaveGroup(m_name, m_type);
                } catch (...) { // an exception is already passing
                }
            }
        }
        void markOpen() noexcept { m_open = true; }
        void close() {
            m_open = false;
            m_side.exitGroup(m_name, m_type);
        }

    private:
        Side& m_side;
        const char* m_name;
        GroupType m_type;
        bool m_open;
    };
};

} // namespace Detail

class SerializationVisitor;

/// Writes a tree of values. Group names are ASCII C strings (null: an
/// unnamed group); text travels as UTF-16.
class NORIX_API ISerializer : public Polymorphic, public Detail::SerializerBase, public Noncopyable {
public:
    virtual void enterGroup(const char* name) = 0;
    /// A group whose content a reader may skip; closed with GroupType::Block.
    virtual void enterBlock(const char* name) = 0;
    virtual void enterList(const char* name, int64_t size) = 0;
    virtual void exitGroup(const char* name, GroupType type) = 0;
    /// Closes a group while an exception passes.
    virtual void leaveGroup(const char* name, GroupType type) { exitGroup(name, type); }
    virtual void serializeBool(bool value) { serializeInt(value ? 1 : 0, 1); }
    /// `width` 1 or 2: the size of the character the value came from.
    virtual void serializeChar(char16_t c, int32_t width) { serializeInt(static_cast<uint16_t>(c), width); }
    /// `width` in bytes: 1, 2, 4 or 8.
    virtual void serializeInt(int64_t value, int32_t width) = 0;
    virtual void serializeUInt(uint64_t value, int32_t width) = 0;
    /// `width` 4 or 8.
    virtual void serializeFloat(double value, int32_t width) = 0;
    /// A negative length means the text ends at its zero terminator.
    virtual void serializeString(const char16_t* text, int64_t length) = 0;
    /// An opaque id; readers never dereference it.
    virtual void serializePtr(const void* pointer) { serializeUInt(reinterpret_cast<uintptr_t>(pointer), 8); }

    /// An ASCII literal as a string value (through serializeString).
    void serializeNarrowString(const char* text);
};

/// Reads what an ISerializer wrote, asking for the same values in the same
/// order.
class NORIX_API IDeserializer : public Polymorphic, public Detail::SerializerBase, public Noncopyable {
public:
    virtual void enterGroup(const char* name) = 0;
    virtual void enterBlock(const char* name) = 0;
    /// The element count, or -1 when the format does not store it.
    virtual int64_t enterList(const char* name) = 0;
    virtual void exitGroup(const char* name, GroupType type) = 0;
    virtual void leaveGroup(const char* name, GroupType type) { exitGroup(name, type); }
    /// True when the current group or list holds no further entry.
    virtual bool isEndOfGroup(const char* name) = 0;
    virtual bool deserializeBool() { return deserializeInt(1) != 0; }
    virtual char16_t deserializeChar(int32_t width) { return static_cast<char16_t>(deserializeInt(width)); }
    /// Sign-extended from `width` bytes.
    virtual int64_t deserializeInt(int32_t width) = 0;
    /// Zero-extended from `width` bytes.
    virtual uint64_t deserializeUInt(int32_t width) = 0;
    virtual double deserializeFloat(int32_t width) = 0;
    /// Replaces the String's text with the stored string.
    virtual void deserializeString(String& text) = 0;
    /// The stored id as an address, for comparison only.
    virtual void* deserializePtr() { return reinterpret_cast<void*>(static_cast<uintptr_t>(deserializeUInt(8))); }

    // The inline reads: the same results and failures as the virtual
    // operations they name, for every back end. A value lying whole in the
    // read window is taken from it without a virtual call; anything else
    // (another back end, the window's end, an unusual width) goes to the
    // virtual operation. Hot readers of values of known width use them.
    void enterGroupInline(const char* name) {
        if (!m_plainGroupsAreEmpty && (name != nullptr || !m_unnamedGroupsAreEmpty)) {
            enterGroup(name);
        }
    }
    void exitGroupInline(const char* name, GroupType type) {
        if ((!m_plainGroupsAreEmpty || type != GroupType::Plain) && (name != nullptr || !m_unnamedGroupsAreEmpty)) {
            exitGroup(name, type);
        }
    }
    /// A non-empty window means the current group has more to read.
    bool isEndOfGroupInline(const char* name) { return m_window.size() > 0 ? false : isEndOfGroup(name); }
    bool deserializeBoolInline() {
        uint8_t byte;
        return m_window.take(byte) ? byte != 0 : deserializeBool();
    }
    int64_t deserializeIntInline(int32_t width) {
        uint64_t raw;
        if (!m_window.takeUInt(width, raw)) {
            return deserializeInt(width);
        }
        const int32_t shift = 64 - 8 * width;
        return shift == 0 ? static_cast<int64_t>(raw) : static_cast<int64_t>(raw << shift) >> shift;
    }
    uint64_t deserializeUIntInline(int32_t width) {
        uint64_t raw;
        return m_window.takeUInt(width, raw) ? raw : deserializeUInt(width);
    }
    double deserializeFloatInline(int32_t width) {
        if (width == 4) {
            uint32_t bits;
            if (m_window.take(bits)) {
                float narrow;
                std::memcpy(&narrow, &bits, 4);
                return narrow;
            }
        } else if (width == 8) {
            uint64_t bits;
            if (m_window.take(bits)) {
                double value;
                std::memcpy(&value, &bits, 8);
                return value;
            }
        }
        return deserializeFloat(width);
    }
    void deserializeStringInline(String& text) {
        if (!m_window.takeShortAsciiString(text)) {
            deserializeString(text);
        }
    }

protected:
    /// Opened, moved and closed by a back end that reads the binary encoding
    /// from memory (see ReadWindow.h); empty for every other one.
    Detail::ReadWindow m_window;
    /// Set by a back end whose enterGroup and plain exitGroup do nothing, so
    /// that the inline forms skip the calls.
    bool m_plainGroupsAreEmpty = false;
    /// Set by a back end whose enterGroup, exitGroup and leaveGroup do
    /// nothing for an unnamed group of any kind.
    bool m_unnamedGroupsAreEmpty = false;
};

/// Its presence among the decorators means the structure is only inspected.
/// Code that stores a part only under a flag reports both shapes, each
/// between enterOptional and leaveOptional. Code that walks a value of a
/// run-time type inside another asks enterNestedType first and skips the
/// value on false (a type that contains itself, met again on the same path);
/// after a true it calls leaveNestedType.
class ITypeInspector : public Polymorphic {
public:
    virtual void enterOptional() {}
    virtual void leaveOptional() {}
    virtual bool enterNestedType(const void* /*type*/) { return true; }
    virtual void leaveNestedType(const void* /*type*/) {}
};

class SerializationVisitor {
public:
    explicit SerializationVisitor(ISerializer& serializer) noexcept : m_serializer(&serializer) {}
    explicit SerializationVisitor(IDeserializer& deserializer) noexcept : m_deserializer(&deserializer) {}

    ISerializer* serializer() const noexcept { return m_serializer; }
    IDeserializer* deserializer() const noexcept { return m_deserializer; }
    bool isWriting() const noexcept { return m_serializer != nullptr; }
    /// The decorators of whichever side is set.
    const Detail::SerializationContextList& contexts() const noexcept {
        return m_serializer != nullptr ? m_serializer->contexts() : m_deserializer->contexts();
    }
    /// Visits `value` inside a group of that name, unless the filter skips it;
    /// the group is left also when an exception passes.
    template <class T>
    void namedValue(const char* name, T& value);

private:
    ISerializer* m_serializer = nullptr;
    IDeserializer* m_deserializer = nullptr;
};

NORIX_API void defineSerialization(SerializationVisitor& visitor, String& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, bool& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, int32_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, float& value);

template <class T>
void SerializationVisitor::namedValue(const char* name, T& value) {
    constexpr auto plain = Detail::SerializerBase::GroupType::Plain;
    if (m_serializer != nullptr) {
        if (!m_serializer->accepts(TypeIndex::of<T>(), name, &value)) {
            return;
        }
        Detail::SerializerBase::GroupScope<ISerializer> scope(*m_serializer, name, plain, false);
        m_serializer->enterGroup(name);
        scope.markOpen();
        defineSerialization(*this, value);
        scope.close();
        return;
    }
    if (!m_deserializer->accepts(TypeIndex::of<T>(), name, &value)) {
        return;
    }
    // The reading side closes through the inline form, which skips the
    // call for back ends whose plain groups read nothing.
    struct Scope {
        IDeserializer& side;
        const char* name;
        bool open = false;
        ~Scope() {
            if (open) {
                try {
                    side.leaveGroup(name, Detail::SerializerBase::GroupType::Plain);
                } catch (...) { // an exception is already passing
                }
            }
        }
    } scope{*m_deserializer, name};
    m_deserializer->enterGroupInline(name);
    scope.open = true;
    defineSerialization(*this, value);
    scope.open = false;
    m_deserializer->exitGroupInline(name, plain);
}

/// "hasValue", then "value" when there is one. Reading "hasValue" false
/// resets the Optional; true engages a default-constructed payload that
/// "value" fills. While a type inspector walks the structure both shapes are
/// reported, each between enterOptional and leaveOptional: the reset, then
/// "value" whatever "hasValue" says.
template <class T>
void defineSerialization(SerializationVisitor& visitor, Optional<T>& value) {
    bool hasValue = value.hasValue();
    visitor.namedValue("hasValue", hasValue);
    if (visitor.isWriting()) {
        if (hasValue) {
            visitor.namedValue("value", *value);
        }
        return;
    }
    if (ITypeInspector* const inspector = visitor.contexts().template getDecorator<ITypeInspector>()) {
        inspector->enterOptional();
        value.reset();
        inspector->leaveOptional();
        inspector->enterOptional();
        value.emplace();
        visitor.namedValue("value", *value);
        inspector->leaveOptional();
        return;
    }
    if (!hasValue) {
        value.reset();
        return;
    }
    value.emplace();
    visitor.namedValue("value", *value);
}

} // namespace Norix
