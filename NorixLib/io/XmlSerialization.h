#pragma once
// The XML back end of the serializer interface. Every named group is an
// element; values are the simple text of the innermost element or of an
// attribute. The reader pulls events from expat one tag at a time.

#include <cstdint>
#include <memory>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Function.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/io/BinaryStream.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/string/String.h"

namespace Norix {

class XmlElementReader;
class XmlSerializer;
class XmlDeserializer;

NORIX_API void serializeFormatVersion(ISerializer& serializer, int32_t version);
NORIX_API int32_t deserializeFormatVersion(IDeserializer& deserializer);
NORIX_API void serializeObjectType(ISerializer& serializer, StringView typeName, const char* name);
NORIX_API String deserializeObjectType(IDeserializer& deserializer, const char* name);
/// The same into `typeName`, reusing its block.
NORIX_API void deserializeObjectType(IDeserializer& deserializer, const char* name, String& typeName);
/// The serializer as the XML one, or null (a dynamic_cast, at the cost of a
/// type comparison).
NORIX_API XmlSerializer* asXmlSerializer(ISerializer& serializer) noexcept;
NORIX_API XmlDeserializer* asXmlDeserializer(IDeserializer& deserializer) noexcept;
NORIX_API const XmlDeserializer* asXmlDeserializer(const IDeserializer& deserializer) noexcept;

class NORIX_API XmlSerializer final : public ISerializer {
public:
    enum class Option : uint32_t { WriteDeclaration = 1, Indent = 2, KeepEmptyValues = 4 };

    XmlSerializer(Io::BinaryOutputStream& output, const String& rootName, Flags<Option> options = {});
    /// Completes the document unless an exception is passing.
    ~XmlSerializer() override;

    /// Closes the root element and flushes the output.
    void finalize();
    /// Keeps the innermost element's children and end tag on its line.
    void markElementAsInline();

    void enterGroup(const char* name) override;
    void enterBlock(const char* name) override;
    void enterList(const char* name, int64_t count) override;
    void exitGroup(const char* name, GroupType type) override;
    void leaveGroup(const char* name, GroupType type) override;
    void serializeBool(bool value) override;
    void serializeChar(char16_t c, int32_t width) override;
    void serializeInt(int64_t value, int32_t width) override;
    void serializeUInt(uint64_t value, int32_t width) override;
    void serializeFloat(double value, int32_t width) override;
    void serializeString(const char16_t* text, int64_t length) override;
    void serializePtr(const void* pointer) override;

    struct Writer;

private:
    friend void serializeFormatVersion(ISerializer&, int32_t);
    friend void serializeObjectType(ISerializer&, StringView, const char*);
    void startAttribute(const char* name);
    void closeAttribute(const char* name);

    std::unique_ptr<Writer> m_writer;
};

class NORIX_API XmlDeserializer final : public IDeserializer {
public:
    /// Reads up to the root element's start tag and enters it.
    explicit XmlDeserializer(Io::BinaryInputStream& input);
    ~XmlDeserializer() override;

    /// Expects the root's end tag with nothing unread before it.
    void finalize();
    const String& getRootElementName() const;
    /// The next element's name when a start tag comes next.
    Optional<String> getNextElementName() const;
    /// An attribute of the current element, not consumed.
    Optional<String> getAttributeValue(StringView name) const;

    void enterGroup(const char* name) override;
    void enterBlock(const char* name) override;
    int64_t enterList(const char* name) override;
    bool isEndOfGroup(const char* name) override;
    void exitGroup(const char* name, GroupType type) override;
    void leaveGroup(const char* name, GroupType type) override;
    bool deserializeBool() override;
    char16_t deserializeChar(int32_t width) override;
    int64_t deserializeInt(int32_t width) override;
    uint64_t deserializeUInt(int32_t width) override;
    double deserializeFloat(int32_t width) override;
    void deserializeString(String& text) override;
    void* deserializePtr() override;

    struct Reader;

private:
    friend class XmlElementReader;
    friend int32_t deserializeFormatVersion(IDeserializer&);
    friend void deserializeObjectType(IDeserializer&, const char*, String&);
    void startAttribute(const char* name);
    void closeAttribute(const char* name);

    std::unique_ptr<Reader> m_reader;
};

/// Reads the children of the current element in any order, by name.
class NORIX_API XmlElementReader {
public:
    enum class ElementHandlingPolicy : int32_t { ReadCompletely = 0, SkipUnread = 1 };
    using ElementCallback = Function<void(XmlDeserializer&)>;
    using UnhandledCallback = Function<void(XmlDeserializer&, const String&)>;
    using TextCallback = Function<void(const String&)>;

    /// A name that already has a callback keeps it.
    void addElementCallback(StringView name, ElementCallback callback, ElementHandlingPolicy policy);
    void setUnhandledElementCallback(UnhandledCallback callback, ElementHandlingPolicy policy);
    void setCharacterDataCallback(TextCallback callback);
    /// Reads every child of the current element, up to its end tag.
    void process(XmlDeserializer& deserializer);

private:
    struct Entry {
        String name;
        ElementCallback callback;
        ElementHandlingPolicy policy;
    };
    void handText(XmlDeserializer& deserializer);

    Stack<Entry> m_callbacks;
    UnhandledCallback m_unhandled;
    ElementHandlingPolicy m_unhandledPolicy = ElementHandlingPolicy::SkipUnread;
    TextCallback m_text;
};

} // namespace Norix
