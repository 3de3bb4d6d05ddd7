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

namespace Detail {

class NORIX_API SerializerBase : public Polymorphic {
public:
    enum class GroupType : int32_t { Plain = 0, Group = 0, List = 1, Block = 2 };
    /// Answers false to skip the value; `name` is null for unnamed values.
    using PropertyFilter = bool (*)(void* context, TypeIndex type, const char16_t* name, const void* value);

    void setPropertyFilter(void* context, PropertyFilter filter) noexcept {
        m_filterContext = context;
        m_filter = filter;
    }
    bool hasPropertyFilter() const noexcept { return m_filter != nullptr; }
    /// True when there is no filter or the filter accepts the value.
    bool accepts(TypeIndex type, const char16_t* name, const void* value) const {
        return m_filter == nullptr || m_filter(m_filterContext, type, name, value);
    }
    SerializationContextList& contexts() noexcept { return m_contexts; }
    const SerializationContextList& contexts() const noexcept { return m_contexts; }

private:
    void* m_filterContext = nullptr;
    PropertyFilter m_filter = nullptr;
    SerializationContextList m_contexts;
};

} // namespace Detail

class SerializationVisitor;

class NORIX_API ISerializer : public Detail::SerializerBase {
public:
    /// `name` null: an unnamed group at the current position.
    virtual void enterGroup(const char16_t* name) = 0;
    virtual void enterList(const char16_t* name, int32_t count) = 0;
    virtual void exitGroup(const char16_t* name, GroupType type) = 0;
    virtual void serializeBool(bool value) = 0;
    /// `width` in bytes: 1, 2, 4 or 8.
    virtual void serializeInt(int64_t value, int32_t width) = 0;
    virtual void serializeUInt(uint64_t value, int32_t width) = 0;
    /// `width` 4 or 8.
    virtual void serializeFloat(double value, int32_t width) = 0;
    /// A negative length means the text ends at its zero terminator.
    virtual void serializeString(const char16_t* text, int64_t length) = 0;
    virtual void serializeNarrowString(const char* text) = 0;
    /// A group whose content a reader may skip; closed with GroupType::Block.
    virtual void enterBlock(const char16_t* name) { enterGroup(name); }
    /// Closes a group while an exception passes.
    virtual void leaveGroup(const char16_t* name, GroupType type) { exitGroup(name, type); }
    /// `width` 1 or 2: the size of the character the value came from.
    virtual void serializeChar(char16_t c, int32_t width) { serializeInt(static_cast<uint16_t>(c), width); }
    /// An opaque id; readers never dereference it.
    virtual void serializePtr(const void* pointer) { serializeUInt(reinterpret_cast<uintptr_t>(pointer), 8); }
};

class NORIX_API IDeserializer : public Detail::SerializerBase {
public:
    virtual void enterGroup(const char16_t* name) = 0;
    /// The element count, or -1 when the format does not store it.
    virtual int32_t enterList(const char16_t* name) = 0;
    virtual bool isEndOfGroup(const char16_t* name) = 0;
    virtual void exitGroup(const char16_t* name, GroupType type) = 0;
    virtual bool deserializeBool() = 0;
    virtual int64_t deserializeInt(int32_t width) = 0;
    virtual uint64_t deserializeUInt(int32_t width) = 0;
    virtual double deserializeFloat(int32_t width) = 0;
    /// Replaces the String's text with the stored string.
    virtual void deserializeString(String& text) = 0;
    virtual void enterBlock(const char16_t* name) { enterGroup(name); }
    virtual void leaveGroup(const char16_t* name, GroupType type) { exitGroup(name, type); }
    virtual char16_t deserializeChar(int32_t width) { return static_cast<char16_t>(deserializeInt(width)); }
    /// The stored id as an address, for comparison only.
    virtual const void* deserializePtr() {
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(deserializeUInt(8)));
    }

    // The inline reads: the same results and failures as the virtual
    // operations they name, for every back end. A value lying whole in the
    // read window is taken from it without a virtual call; anything else
    // (another back end, the window's end, an unusual width) goes to the
    // virtual operation. Hot readers of values of known width use them.
    void enterGroupInline(const char16_t* name) {
        if (!m_plainGroupsAreEmpty) {
            enterGroup(name);
        }
    }
    void exitGroupInline(const char16_t* name, GroupType type) {
        if (!m_plainGroupsAreEmpty || type != GroupType::Plain) {
            exitGroup(name, type);
        }
    }
    /// A non-empty window means the current group has more to read.
    bool isEndOfGroupInline(const char16_t* name) { return m_window.size() > 0 ? false : isEndOfGroup(name); }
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
    void namedValue(const char16_t* name, T& value);

private:
    ISerializer* m_serializer = nullptr;
    IDeserializer* m_deserializer = nullptr;
};

NORIX_API void defineSerialization(SerializationVisitor& visitor, String& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, bool& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, int32_t& value);
NORIX_API void defineSerialization(SerializationVisitor& visitor, float& value);

template <class T>
void SerializationVisitor::namedValue(const char16_t* name, T& value) {
    Detail::SerializerBase& side = m_serializer != nullptr ? static_cast<Detail::SerializerBase&>(*m_serializer)
                                                           : static_cast<Detail::SerializerBase&>(*m_deserializer);
    if (!side.accepts(TypeIndex::of<T>(), name, &value)) {
        return;
    }
    if (m_serializer != nullptr) {
        m_serializer->enterGroup(name);
    } else {
        m_deserializer->enterGroupInline(name);
    }
    // Left with exitGroup when the value was handled, with leaveGroup when
    // its handling threw (a flag, not a count of uncaught exceptions: this
    // runs once per value).
    struct Leave {
        SerializationVisitor& visitor;
        const char16_t* name;
        bool done = false;
        ~Leave() noexcept(false) {
            constexpr auto plain = Detail::SerializerBase::GroupType::Plain;
            if (visitor.m_serializer != nullptr) {
                done ? visitor.m_serializer->exitGroup(name, plain) : visitor.m_serializer->leaveGroup(name, plain);
            } else {
                done ? visitor.m_deserializer->exitGroupInline(name, plain)
                     : visitor.m_deserializer->leaveGroup(name, plain);
            }
        }
    } leave{*this, name};
    defineSerialization(*this, value);
    leave.done = true;
}

/// "hasValue", then "value" when there is one (always while a type
/// inspector walks the structure). Reading "hasValue" false resets the
/// Optional; true engages a default-constructed payload that "value" fills.
template <class T>
void defineSerialization(SerializationVisitor& visitor, Optional<T>& value) {
    bool hasValue = value.hasValue();
    visitor.namedValue(u"hasValue", hasValue);
    const bool inspecting = visitor.contexts().template getDecorator<ITypeInspector>() != nullptr;
    if (visitor.isWriting()) {
        if (hasValue) {
            visitor.namedValue(u"value", *value);
        } else if (inspecting) {
            T shape{};
            visitor.namedValue(u"value", shape);
        }
        return;
    }
    if (!hasValue && !inspecting) {
        value.reset();
        return;
    }
    value.emplace();
    visitor.namedValue(u"value", *value);
}

} // namespace Norix
