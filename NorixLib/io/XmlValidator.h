#pragma once
// Checks elements of a parsed XML document against the attributes, children
// and value kinds a caller allows; the first violation throws an Exception
// naming the file and the element's path in the tree.

#include <cstdint>

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Flags.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/XmlParser.h"
#include "NorixLib/string/String.h"

namespace Norix {

enum class XmlValidatorFlag : uint32_t {
    MustBeEmpty = 0x1,
    MustNotBeEmpty = 0x2,
    FloatValue = 0x4,
    IntegerValue = 0x8,
    RgbColorValue = 0x10,
    Vector2Value = 0x20,
    Vector3Value = 0x40,
    BoolValue = 0x80,
    Leaf = 0x100,
    NoAttributes = 0x200,
    Mandatory = 0x400,
};

class NORIX_API XmlValidator {
public:
    struct AllowedAttribute {
        String name;
        Flags<XmlValidatorFlag> flags = {};
    };
    struct AllowedChild {
        String name;
        int32_t minCount = 0;
        int32_t maxCount = 2147483647;
        Flags<XmlValidatorFlag> flags = {};
    };

    XmlValidator(String fileKind, Io::Path filePath) : m_fileKind(std::move(fileKind)), m_filePath(std::move(filePath)) {}

    void validateNode(const XmlReaderNode& node, Flags<XmlValidatorFlag> flags) const;
    void validateAttributes(const XmlReaderNode& node, const Stack<AllowedAttribute>& allowed) const;
    void validateChildren(const XmlReaderNode& node, const Stack<AllowedChild>& allowed) const;
    [[noreturn]] void fail(const XmlReaderNode& node, const String& message) const;
    [[noreturn]] void fail(const String& message, const String& treePath) const;

private:
    String m_fileKind;
    Io::Path m_filePath;
};

} // namespace Norix
