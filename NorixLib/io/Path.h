#pragma once
// Minimal file path value: a String with forward slashes. The files layer
// extends it; only what the foundation core needs is here.

#include <utility>

#include "NorixLib/string/String.h"

namespace Norix::Io {

class Path {
public:
    Path() = default;
    explicit Path(String text) : m_text(std::move(text)) { m_text.replaceAll(u"\\", u"/"); }

    const String& str() const noexcept { return m_text; }
    /// The path in the platform's form (forward slashes on this platform).
    String nativeStr() const { return m_text; }

private:
    String m_text;
};

} // namespace Norix::Io
