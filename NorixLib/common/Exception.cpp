/*
 * Keeps each exception's text in a heap buffer that one holder owns alone: text is converted to
 * UTF-8 on the way in, copies duplicate the buffer, and moves hand the pointer over. Replacing a
 * message builds the new buffer before the old one goes. BadAlloc adds its text after its base is
 * constructed, since building it may itself run out of memory.
 */
#include "NorixLib/common/Exception.h"

#include <new>
#include <utility>

#include "NorixLib/base/Optional.h"
#include "NorixLib/common/Diagnostics.h"
#include "NorixLib/string/StringBuilder.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/string/Utf.h"

namespace Norix {
namespace Detail {
namespace {

using Utf8Buffer = String::CharBuffer<char>;

// Placement new on norixMalloc memory, so the result must go back through deleteBuffer and not
// through delete. The allocation comes first: if it throws, content has not been moved from.
Utf8Buffer* newBuffer(Utf8Buffer&& content) {
    void* memory = norixMalloc(sizeof(Utf8Buffer), 16);
    return ::new (memory) Utf8Buffer(std::move(content));
}

Utf8Buffer* copyBuffer(const Utf8Buffer* source) {
    if (source == nullptr) {
        return nullptr;
    }
    const int32_t length = source->rawLength();
    // An empty source still gets a buffer object of its own, so null stays reserved for a holder
    // that has no message at all.
    if (length == 0) {
        return newBuffer(Utf8Buffer());
    }
    auto* data = static_cast<char*>(norixMalloc(uint64_t(length), 1));
    for (int32_t i = 0; i < length; ++i) {
        data[i] = source->text()[i];
    }
    try {
        return newBuffer(Utf8Buffer::adopt(data, length, length));
    } catch (...) {
        norixFreeNonNull(data);
        throw;
    }
}

// Runs the destructor by hand to match the placement new, then frees the memory. Null is accepted
// because moved-from holders and a BadAlloc without a message have no buffer.
void deleteBuffer(Utf8Buffer* buffer) noexcept {
    if (buffer != nullptr) {
        buffer->~Utf8Buffer();
        norixFreeNonNull(buffer);
    }
}

} // namespace

ExceptionBase::ExceptionBase(const String& message) : m_buffer(newBuffer(message.toUtf8(0))) {}

ExceptionBase::ExceptionBase(const ExceptionBase& other) : m_buffer(copyBuffer(other.m_buffer)) {}

ExceptionBase::ExceptionBase(ExceptionBase&& other) noexcept : m_buffer(std::exchange(other.m_buffer, nullptr)) {}

ExceptionBase& ExceptionBase::operator=(const ExceptionBase& other) {
    if (this != &other) {
        // Copy first, delete second: if the copy throws, this holder still has its old message.
        Utf8Buffer* copy = copyBuffer(other.m_buffer);
        deleteBuffer(m_buffer);
        m_buffer = copy;
    }
    return *this;
}

ExceptionBase& ExceptionBase::operator=(ExceptionBase&& other) noexcept {
    // The old buffer passes to other, whose destructor frees it later. Nothing is allocated, and
    // moving an object onto itself changes nothing.
    std::swap(m_buffer, other.m_buffer);
    return *this;
}

ExceptionBase::~ExceptionBase() {
    deleteBuffer(m_buffer);
}

void ExceptionBase::setMessage(const String& message) {
    // Conversion and allocation may throw, so both finish before the old message is given up.
    Utf8Buffer* buffer = newBuffer(message.toUtf8(0));
    deleteBuffer(m_buffer);
    m_buffer = buffer;
}

const char* ExceptionBase::whatImpl() const noexcept {
    // Without a buffer the result is an empty text rather than null; BadAlloc::what relies on this
    // when it looks at the first character.
    return m_buffer != nullptr ? m_buffer->text() : "";
}

} // namespace Detail

Exception::Exception(const char16_t* message) : ExceptionBase(String(message)) {}

Exception::Exception(const String& message) : ExceptionBase(message) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    return whatImpl();
}

String Exception::whatString() const {
    return String::fromUtf8(whatImpl(), 0);
}

Exception Exception::propertyNotFound(StringView name) {
    return Exception(String(u"Property not found: ") << name);
}

Exception Exception::propertyTypeMismatch(StringView name, StringView actualType, StringView expectedType) {
    // For example, name "size", actual type "String" and expected type "int" give "Property size
    // is String, not int".
    return Exception(String(u"Property ") << name << u" is " << actualType << u", not " << expectedType);
}

Exception Exception::illegalPropertyValue(StringView name, StringView value, StringView requirement) {
    return Exception(String(u"Illegal value of property ") << name << u": '" << value << u"'; required: "
                                                           << requirement);
}

namespace {

// Depth of BadAlloc messages being built on this thread: a failure while one
// is built gets the short text instead of recursing.
thread_local int t_badAllocDepth = 0;

String buildBadAllocMessage(uint64_t bytes) {
    String message = String::fromLiteral(
        "Bad allocation Exception!\nPellam Irrin ran out of RAM an was unable to allocate memory it needs for "
        "rendering. This can be caused by rendering too big scene with not enough RAM, or an internal bug in "
        "Pellam Irrin. Contact our support for more info.\n\nDebugging details:\nWanted to allocate: ");
    message << Str::getFormattedMemorySize(bytes) << "\n\n" << getFormattedMemoryStatistics(u"application");
    const Stack<void*> frames = getStackTrace(10, 1);
    // With no frames the heading is left out too, and the message ends with the memory statistics.
    if (!frames.isEmpty()) {
        message << "\nStack trace:";
        for (void* frame : frames) {
            message << u'\n' << getFormattedAddressDescription(frame);
        }
    }
    return message;
}

} // namespace

BadAlloc::BadAlloc(uint64_t bytes) : std::bad_alloc(), ExceptionBase() {
    // Without a message the short text stands in: while one is being built
    // on this thread, or when building it runs out of memory again.
    if (t_badAllocDepth > 0) {
        return;
    }
    ++t_badAllocDepth;
    // If an allocation in here fails, the nested BadAlloc finds the depth at 1 and returns without
    // a message. Its throw is caught below, and this object then keeps no message either.
    try {
        setMessage(buildBadAllocMessage(bytes));
    } catch (...) {
    }
    // Reached after success and failure alike, because the catch swallows everything. Without it,
    // later BadAllocs on this thread would only ever show the short text.
    --t_badAllocDepth;
}

BadAlloc::~BadAlloc() = default;

const char* BadAlloc::what() const noexcept {
    const char* text = whatImpl();
    return text[0] != 0 ? text : "Bad allocation Exception!";
}

String exceptionToString(const std::exception& exception) {
    // The cast picks out the class whose text is known to be UTF-8. BadAlloc does not derive from
    // Exception, so it takes the ASCII path below.
    if (const auto* own = dynamic_cast<const Exception*>(&exception)) {
        return own->whatString();
    }
    return String::fromAscii(exception.what());
}

} // namespace Norix
