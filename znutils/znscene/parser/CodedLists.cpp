// Typed list nodes: literal elements shared into values, coded texts decoded
// anew at every evaluation.

#include <cstring>
#include <new>
#include <type_traits>

#include "znutils/znscene/parser/AST.h"
#include "znutils/znscene/parser/CodedListBuffer.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/TextJoin.h"

namespace ZnUtils {

namespace {

template <class T> constexpr int32_t elementSize() { return static_cast<int32_t>(sizeof(T)); }

// Coded-list failures become the exception type that PropertyImpl::getValue catches and reports,
// so both decoding paths end alike.
[[noreturn]] void undecodable(const ErrorCode &error) {
  throw InvalidOpException(joinText({"Cannot decode coded list: ", error.getText().c_str()}));
}

/// n is below 2^31: decoded sizes are.
template <class T> PtrArray<T> allocateElements(int64_t n) {
  if (n <= 0)
    return PtrArray<T>();
  PtrArray<T> out = PtrArray<T>::allocate(static_cast<int32_t>(n));
  // An allocation that falls short shows as a different count. Throwing here lets callers fill n
  // elements without checking again.
  if (out.count != n)
    throw std::bad_alloc();
  return out;
}

// Each string is a 4-byte little-endian length followed by that many bytes: 02 00 00 00 41 42 is
// "AB". Bytes left over after the last string are ignored.
PtrArray<CharString> decodeStrings(const ByteBuffer &bytes, int64_t decoded, int32_t count) {
  // Every string needs at least its length field, so a count of 3 needs 12 bytes. Testing this
  // before allocating keeps a false count from claiming memory the data cannot fill.
  if (count < 0 || decoded < 4 * static_cast<int64_t>(count))
    throw InvalidOpException("Coded string list is shorter than its count");
  PtrArray<CharString> out = allocateElements<CharString>(count);
  int64_t at = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (decoded - at < 4)
      throw InvalidOpException("Coded string list is truncated");
    int32_t length = static_cast<int32_t>(static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
                                          (static_cast<uint32_t>(bytes[at + 2]) << 16) |
                                          (static_cast<uint32_t>(bytes[at + 3]) << 24));
    at += 4;
    // A top length byte of 0x80 or more turns the length negative, which must be refused before it
    // moves the read position backwards.
    if (length < 0 || decoded - at < length)
      throw InvalidOpException("Coded string list is truncated");
    if (length > 0)
      out.data[i].assign(reinterpret_cast<const char *>(bytes.data() + at), length); // stops at a NUL
    // Advances by the stored length even when the assignment stopped at a NUL, otherwise the next
    // length would be read from inside this string.
    at += length;
  }
  return out;
}

} // namespace

template <class T> PtrArray<T> ListTypeExpressionAST<T>::getList() const {
  return isLiteral ? elements : decodeElements();
}

template <class T> PtrArray<T> ListTypeExpressionAST<T>::decodeElements() const {
  ByteBuffer bytes;
  int64_t decoded = 0;
  if constexpr (std::is_same_v<T, CharString>) {
    int32_t count = -1;
    ErrorCode error = decodeListBuffer(bytes, textLength, source, &count, decoded);
    if (error)
      undecodable(error);
    // Returns before decodeStrings, which throws on a negative count such as the initial -1; an
    // empty text is an empty list, not an error.
    if (textLength <= 0)
      return PtrArray<T>();
    return decodeStrings(bytes, decoded, count);
  } else {
    ErrorCode error = decodeListBuffer(bytes, textLength, source, nullptr, decoded);
    if (error)
      undecodable(error);
    // For int32_t, 14 decoded bytes give 14 / 4 = 3 elements and 2 dropped bytes.
    int64_t n = decoded / elementSize<T>(); // a trailing partial element is dropped
    PtrArray<T> out = allocateElements<T>(n);
    if (n > 0)
      std::memcpy(static_cast<void *>(out.data), bytes.data(), static_cast<size_t>(n) * sizeof(T));
    return out;
  }
}

template <class T> int ListTypeExpressionAST<T>::getNumElements(double) {
  if (isLiteral)
    return elements.count;
  if constexpr (std::is_same_v<T, CharString>)
    return codedStringCount(source, textLength);
  else
    return codedElementCount(source, textLength, elementSize<T>());
}

// The member templates are defined in this source file, so other files can link only to the
// element types instantiated here; a new element type needs its own line.
template class ListTypeExpressionAST<int32_t>;
template class ListTypeExpressionAST<float>;
template class ListTypeExpressionAST<double>;
template class ListTypeExpressionAST<Vector>;
template class ListTypeExpressionAST<Color>;
template class ListTypeExpressionAST<TraceTransform>;
template class ListTypeExpressionAST<CharString>;

TraceTransform TransformHexExpressionAST::decodeTransform() const {
  if (!hasText || length <= 0)
    return identityTransform();
  ByteBuffer bytes;
  int64_t decoded = 0;
  ErrorCode error = decodeListBuffer(bytes, length, location, nullptr, decoded);
  if (error)
    undecodable(error);
  // Too little data counts as no transform, while surplus bytes are ignored. The limit must cover
  // sizeof t, or the copy would read past the decoded bytes.
  if (decoded < 64)
    return identityTransform();
  TraceTransform t;
  std::memcpy(&t, bytes.data(), sizeof t);
  return t;
}

} // namespace ZnUtils
