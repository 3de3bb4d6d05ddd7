#pragma once
// Three parallel tables of 11 accessors (getters, setters, member
// addresses) over one settings record. Entry 8 is empty: its getter and
// setter do nothing and its address function returns null. Three-float
// values are copied as 16-byte vectors (the fourth float 0 on the way out).

#include <cstdint>

namespace ZnUtils {

struct AccessorSettings {
  float vector0[3] = {}, vector1[3] = {}, vector2[3] = {}, vector3[3] = {}, vector4[3] = {};
  int32_t value5 = 0;
  float vector6[3] = {};
  int32_t value7 = 0, value9 = 0;
  float vector10[3] = {};
};

using AccessorGetter = void (*)(const AccessorSettings &settings, void *out);
using AccessorSetter = void (*)(AccessorSettings &settings, const void *in);
using AccessorAddress = void *(*)(AccessorSettings &settings);

constexpr int kAccessorCount = 11;
extern const AccessorGetter kAccessorGetters[kAccessorCount];
extern const AccessorSetter kAccessorSetters[kAccessorCount];
extern const AccessorAddress kAccessorAddresses[kAccessorCount];

} // namespace ZnUtils
