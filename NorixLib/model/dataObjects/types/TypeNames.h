#pragma once
// Canonical type names: compiler-independent names such as "list<int32>" or
// "Pellam.Render.Mode", derived from native type names by one pipeline
// (parse, drop keywords and surplus template arguments, drop parenthesised
// parts; for the canonical form also registered names, renames and the
// canonical character set). No function here throws on bad names: text that
// does not parse comes back unchanged (sanitizing falls back to an
// identifier).

#include <cstdint>

#include "NorixLib/base/AutoPtr.h"
#include "NorixLib/base/Expected.h"
#include "NorixLib/base/Export.h"
#include "NorixLib/base/Stack.h"
#include "NorixLib/string/String.h"
#include "NorixLib/utility/TypeIndex.h"

namespace Norix::DataObjects {

/// One parsed type name: its text (with namespaces), its template arguments
/// and what follows their closing '>' when it begins with ':' or '.'.
struct NORIX_API TypeNameNode {
    String name;
    Stack<TypeNameNode> arguments;
    AutoPtr<TypeNameNode> continuation;

    TypeNameNode() = default;
    TypeNameNode(const TypeNameNode& other);
    TypeNameNode(TypeNameNode&&) noexcept = default;
    TypeNameNode& operator=(const TypeNameNode& other);
    TypeNameNode& operator=(TypeNameNode&&) noexcept = default;
    ~TypeNameNode();
};

/// The canonical form of a native name (MSVC-style text: "class ", "struct ",
/// "__ptr64" are removed as keywords).
NORIX_API String getCanonicalTypeNameFromNativeTypeName(const String& nativeName);

/// A name given by a user: characters outside the canonical set become '_';
/// text that does not parse becomes an identifier ("BLANK" when empty).
NORIX_API String sanitizeCanonicalTypeName(const String& name);

namespace Detail {

enum class TypeNameFormat : int32_t { Native = 0, Canonical = 1 };

/// The pipeline over a name text; any format other than Canonical is Native.
NORIX_API String processTypeName(const String& text, TypeNameFormat format);

/// The pipeline over the compiler's name of the type. The compiler's own
/// spelling is brought to the form the pipeline expects first: integer
/// literal suffixes of numeric template arguments go ("4ul" is "4") and
/// std::array is the library's StaticArray.
NORIX_API String getTypeNameFromTypeIndex(TypeIndex type, TypeNameFormat format);

/// The whole text as one name; errors "Missing type name.", "Unsupported
/// type name.", "Unexpected end of template arguments.", "Type name not
/// completely parsed.".
NORIX_API Expected<TypeNameNode, String> parseWholeTypeName(const String& text);
NORIX_API String printTypeName(const TypeNameNode& node);

} // namespace Detail
} // namespace Norix::DataObjects
