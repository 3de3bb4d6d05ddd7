#pragma once
// The library's exceptions. Both keep their message as UTF-8 text that what()
// returns: Norix::Exception (derives from std::exception) for ordinary
// failures and broken invariants, Norix::BadAlloc (derives from std::bad_alloc)
// when norixMalloc runs out of memory.

#include <cstdint>
#include <exception>
#include <new>

#include "NorixLib/base/Export.h"
#include "NorixLib/string/String.h"

namespace Norix {

namespace Io {
class Path;
}

namespace Detail {

/// Message holder: an owning pointer to a UTF-8 CharBuffer from norixMalloc.
/// A moved-from holder has no buffer and may only be destroyed or assigned to.
class NORIX_API ExceptionBase {
public:
    explicit ExceptionBase(const String& message);
    ExceptionBase(const ExceptionBase& other);
    ExceptionBase(ExceptionBase&& other) noexcept;
    ExceptionBase& operator=(const ExceptionBase& other);
    ExceptionBase& operator=(ExceptionBase&& other) noexcept;
    ~ExceptionBase();

    const char* whatImpl() const noexcept;

protected:
    ExceptionBase() noexcept = default;
    /// Replaces the message; allocates, so it may throw BadAlloc.
    void setMessage(const String& message);

private:
    String::CharBuffer<char>* m_buffer = nullptr;
};

} // namespace Detail

class NORIX_API Exception : public std::exception, public Detail::ExceptionBase {
public:
    explicit Exception(const char16_t* message);
    explicit Exception(const String& message);
    ~Exception() override;
    const char* what() const noexcept override;
    /// The message decoded from UTF-8.
    String whatString() const;

    static Exception fileAccess(const Io::Path& path);
    static Exception propertyNotFound(StringView name);
    static Exception propertyTypeMismatch(StringView name, StringView actualType, StringView expectedType);
    static Exception illegalPropertyValue(StringView name, StringView value, StringView requirement);
};

class NORIX_API BadAlloc : public std::bad_alloc, public Detail::ExceptionBase {
public:
    /// `bytes` is the total asked of the system; the message reports it, the
    /// memory situation and a short stack trace.
    explicit BadAlloc(uint64_t bytes);
    ~BadAlloc() override;
    const char* what() const noexcept override;
};

/// The message of a Norix::Exception, else what() widened as ASCII.
NORIX_API String exceptionToString(const std::exception& exception);

} // namespace Norix
