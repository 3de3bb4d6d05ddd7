// The library's own value types, queued while the library loads and
// registered by its start-up item "Register data types".

#include <cstdint>

#include "NorixLib/model/dataObjects/native/builtin/BuiltInValueOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/GenericValueOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/MemoryDataSourceBuffer.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"

namespace Norix::DataObjects {
namespace {

const TypeRegistration<bool> g_bool(String(u"bool"));
const TypeRegistration<uint8_t> g_uint8(String(u"uint8"));
const TypeRegistration<int8_t> g_int8(String(u"int8"));
const TypeRegistration<uint16_t> g_uint16(String(u"uint16"));
const TypeRegistration<int16_t> g_int16(String(u"int16"));
const TypeRegistration<uint32_t> g_uint32(String(u"uint32"));
const TypeRegistration<int32_t> g_int32(String(u"int32"));
const TypeRegistration<uint64_t> g_uint64(String(u"uint64"));
const TypeRegistration<int64_t> g_int64(String(u"int64"));
const TypeRegistration<float> g_flt32(String(u"flt32"));
const TypeRegistration<double> g_flt64(String(u"flt64"));
const TypeRegistration<String> g_string(String(u"string"));
const TypeRegistration<Io::Path> g_path(String(u"path"));
const TypeRegistration<Io::ContentType> g_contentType(String(u"content_type"));
const TypeRegistration<Pixel> g_pixel(String(u"pixel"), Pixel{});
const TypeRegistration<Bucket> g_region(String(u"region"), Bucket{});
const TypeRegistration<Float4> g_vec4(String(u"vec4"), Float4());
const TypeRegistration<Rgb> g_rgb4(String(u"rgb4"), Rgb{});
const TypeRegistration<Pos> g_pos4(String(u"pos4"), Pos());
const TypeRegistration<Dir> g_dir4(String(u"dir4"), Dir());
const TypeRegistration<Vector2> g_vec2(String(u"vec2"), Vector2{});
const TypeRegistration<CompressedPos> g_pos3(String(u"pos3"), CompressedPos{});
const TypeRegistration<CompressedNormal> g_packedNormal(String(u"packed_normal"), CompressedNormal{});
const TypeRegistration<Matrix33> g_matrix33(String(u"matrix33"), Matrix33());
const TypeRegistration<AffineTm> g_affineTm(String(u"affine_tm"), AffineTm());
const TypeRegistration<PosRotScaleTm> g_prsTm(String(u"prs_tm"), PosRotScaleTm());
const TypeRegistration<GenericObject> g_object(String(u"object"));
const TypeRegistration<GenericList> g_list(String(u"list"));
// "handle" closes the built-in list (model/entities/EntityHandleTypes.cpp).

const TypeRegistration<LegacyColorCurves> g_colorCurve(String(u"Pellam.ColorCurve"));

// The group of types registered under their canonical names is queued with
// the entity model's value types (model/entities/EntityHandleTypes.cpp): the
// set of entity handles heads it, and its type is defined up there.

} // namespace
} // namespace Norix::DataObjects
