#pragma once
// The built-in value types for the stored-form fuzz targets, made here (not
// looked up) so that their operator tables are compiled into the target
// with coverage. The first input byte picks one. startUp() is the targets'
// LLVMFuzzerInitialize.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInValueOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"

namespace NorixFuzz {

using Norix::SharedPtr;
using Norix::DataObjects::TypeDefinition;

inline std::vector<SharedPtr<TypeDefinition>> makeBuiltInTypes() {
    using namespace Norix;
    using DataObjects::Detail::makeValueTypeDefinition;
    const auto make = [](auto* tag, const char16_t* name) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return makeValueTypeDefinition<T>(String(name));
    };
    return {
        make((bool*)nullptr, u"bool"),         make((int8_t*)nullptr, u"int8"),
        make((uint16_t*)nullptr, u"uint16"),   make((int32_t*)nullptr, u"int32"),
        make((uint64_t*)nullptr, u"uint64"),   make((float*)nullptr, u"flt32"),
        make((double*)nullptr, u"flt64"),      make((String*)nullptr, u"string"),
        make((Io::Path*)nullptr, u"path"),     make((Io::ContentType*)nullptr, u"content_type"),
        make((Pixel*)nullptr, u"pixel"),       make((Float4*)nullptr, u"vec4"),
        make((Rgb*)nullptr, u"rgb4"),          make((Pos*)nullptr, u"pos4"),
        make((Dir*)nullptr, u"dir4"),          make((Vector2*)nullptr, u"vec2"),
        make((AffineTm*)nullptr, u"affine_tm"),
        make((BoundingBox<Pos>*)nullptr, u"box_pos"),
        make((BoundingBox<Vector2>*)nullptr, u"box_vec2"),
        make((Optional<int32_t>*)nullptr, u"optional_int"),
        make((Optional<float>*)nullptr, u"optional_float"),
        make((Optional<String>*)nullptr, u"optional_string"),
        make((ColorGradient::ControlPoint*)nullptr, u"control_point"),
        make((ColorGradient*)nullptr, u"gradient"),
        make((Curve*)nullptr, u"curve"),       make((Curves*)nullptr, u"curves"),
        make((SampleInterpolation*)nullptr, u"sample_interpolation"),
        make((Bucket*)nullptr, u"region"),     make((CompressedPos*)nullptr, u"pos3"),
        make((CompressedNormal*)nullptr, u"packed_normal"),
        make((Matrix33*)nullptr, u"matrix33"), make((PosRotScaleTm*)nullptr, u"prs_tm"),
        make((TriangleGeometry*)nullptr, u"triangle"),
        make((FloatToColorMapping*)nullptr, u"float_to_color"),
        make((LegacyColorCurves*)nullptr, u"color_curve"),
    };
}

/// The types made at start-up, in the order above.
inline std::vector<SharedPtr<TypeDefinition>>& builtInTypes() {
    static std::vector<SharedPtr<TypeDefinition>> types;
    return types;
}

/// Starts the library and makes the types.
inline void startUp() {
    Norix::Lib::startup();
    builtInTypes() = makeBuiltInTypes();
}

/// The type the input's first byte picks.
inline const TypeDefinition& pickType(uint8_t first) {
    const std::vector<SharedPtr<TypeDefinition>>& types = builtInTypes();
    return *types[first % types.size()];
}

/// Reads one value of `type` with `read`; a value read without an exception
/// is written with `write`, which reads it back.
template <class Read, class Write>
void readAndRewrite(const TypeDefinition& type, Read&& read, Write&& write) {
    void* value = type.allocValue(nullptr);
    try {
        read(value);
        write(value);
    } catch (const std::exception&) {
        // a clear refusal of bad data
    }
    type.disposeValue(value);
}

} // namespace NorixFuzz
