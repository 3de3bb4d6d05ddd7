/*
 * Gives untyped access to the fields of a settings record through function pointers. Each template
 * instance has its member fixed at compile time, so a caller needs only a table index, the record
 * and a buffer. Values are copied with memcpy, which lets the buffer have any alignment.
 */
#include "znutils/core/PropertyAccessors.h"

#include <cstring>

namespace ZnUtils {
namespace {

// The buffer must have room for 16 bytes, although the member holds only 12.
template <float (AccessorSettings::*Member)[3]>
void getVector(const AccessorSettings &s, void *out) {
  const float vector[4] = {(s.*Member)[0], (s.*Member)[1], (s.*Member)[2], 0.0f};
  std::memcpy(out, vector, sizeof vector);
}
// Reads just 12 bytes, so a vector written by the getter can be passed straight back and its
// fourth float is ignored.
template <float (AccessorSettings::*Member)[3]>
void setVector(AccessorSettings &s, const void *in) {
  std::memcpy(s.*Member, in, sizeof(float) * 3);
}
// The address leads to three floats only; the padding float exists just in the getter's output.
template <float (AccessorSettings::*Member)[3]>
void *vectorAddress(AccessorSettings &s) {
  return s.*Member;
}
template <int32_t AccessorSettings::*Member>
void getInt(const AccessorSettings &s, void *out) {
  std::memcpy(out, &(s.*Member), sizeof(int32_t));
}
template <int32_t AccessorSettings::*Member>
void setInt(AccessorSettings &s, const void *in) {
  std::memcpy(&(s.*Member), in, sizeof(int32_t));
}
template <int32_t AccessorSettings::*Member>
void *intAddress(AccessorSettings &s) {
  return &(s.*Member);
}
// The caller's buffer keeps its old contents here, so it must not be read as a result.
void getNothing(const AccessorSettings &, void *) {}
void setNothing(AccessorSettings &, const void *) {}
void *noAddress(AccessorSettings &) { return nullptr; }

using S = AccessorSettings;

} // namespace

// Index i serves the member whose name ends in i, and no member ends in 8. The three tables must
// keep the same order.
const AccessorGetter kAccessorGetters[kAccessorCount] = {
    getVector<&S::vector0>, getVector<&S::vector1>, getVector<&S::vector2>, getVector<&S::vector3>,
    getVector<&S::vector4>, getInt<&S::value5>,     getVector<&S::vector6>, getInt<&S::value7>,
    getNothing,             getInt<&S::value9>,     getVector<&S::vector10>};
const AccessorSetter kAccessorSetters[kAccessorCount] = {
    setVector<&S::vector0>, setVector<&S::vector1>, setVector<&S::vector2>, setVector<&S::vector3>,
    setVector<&S::vector4>, setInt<&S::value5>,     setVector<&S::vector6>, setInt<&S::value7>,
    setNothing,             setInt<&S::value9>,     setVector<&S::vector10>};
const AccessorAddress kAccessorAddresses[kAccessorCount] = {
    vectorAddress<&S::vector0>, vectorAddress<&S::vector1>, vectorAddress<&S::vector2>,
    vectorAddress<&S::vector3>, vectorAddress<&S::vector4>, intAddress<&S::value5>,
    vectorAddress<&S::vector6>, intAddress<&S::value7>,     noAddress,
    intAddress<&S::value9>,     vectorAddress<&S::vector10>};

} // namespace ZnUtils
