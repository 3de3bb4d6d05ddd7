#pragma once
// A media type: type "/" subtype, optionally followed by ";" parameters.

#include "NorixLib/base/Export.h"
#include "NorixLib/base/Optional.h"
#include "NorixLib/string/String.h"

namespace Norix::Io {

class NORIX_API ContentType {
public:
    enum class MediaType : int32_t { Application, Audio, Font, Image, Model, Text, Video };

    ContentType() = default;
    explicit ContentType(String text) : m_text(std::move(text)) {}
    ContentType(MediaType type, StringView subtype);

    const String& text() const noexcept { return m_text; }
    /// The part before the first "/", matched without regard to case.
    Optional<MediaType> getMediaType() const;
    /// After the first "/" up to the first ";"; empty without a "/".
    StringView getMediaSubtype() const;
    bool isValid() const;

private:
    friend struct ContentTypeTestAccess; ///< the tests' way to the private conversion

    /// "application/vnd." + the name with "<>," as "{}." and camel case as
    /// hyphenated lower case.
    static ContentType getFromCanonicalTypeName(StringView name);

    String m_text;
};

} // namespace Norix::Io
