/*
 * Declares the descriptor constants of the nodes that rearrange, convert, pick, join or split the
 * channels of a value, plus the table file that groups them. The 79 constants fall into five runs:
 * 35 swizzles, 25 conversions, 6 extracts, 8 combines and 5 separates. Names put the input before
 * the output where both appear. The definitions include this header to gain external linkage, so a
 * constant missing here would be invisible to other sources.
 */
#ifndef STUBDESC_SHADERNODE_CHANNEL_NODE_TYPES_H
#define STUBDESC_SHADERNODE_CHANNEL_NODE_TYPES_H

// Swizzle, convert, extract, combine and separate nodes.

#include "frame/TypeDesc.h"

namespace StubDesc::ShaderNode {

// Swizzles run through the inputs vector4, vector3, vector2, color4, color3 and float, and within
// each input through the outputs in that same order.
extern const TypeDesc ND_swizzle_vector4_vector4;
extern const TypeDesc ND_swizzle_vector4_vector3;
extern const TypeDesc ND_swizzle_vector4_vector2;
extern const TypeDesc ND_swizzle_vector4_color4;
extern const TypeDesc ND_swizzle_vector4_color3;
extern const TypeDesc ND_swizzle_vector4_float;
extern const TypeDesc ND_swizzle_vector3_vector4;
extern const TypeDesc ND_swizzle_vector3_vector3;
extern const TypeDesc ND_swizzle_vector3_vector2;
extern const TypeDesc ND_swizzle_vector3_color4;
extern const TypeDesc ND_swizzle_vector3_color3;
extern const TypeDesc ND_swizzle_vector3_float;
extern const TypeDesc ND_swizzle_vector2_vector4;
extern const TypeDesc ND_swizzle_vector2_vector3;
extern const TypeDesc ND_swizzle_vector2_vector2;
extern const TypeDesc ND_swizzle_vector2_color4;
extern const TypeDesc ND_swizzle_vector2_color3;
extern const TypeDesc ND_swizzle_vector2_float;
extern const TypeDesc ND_swizzle_color4_vector4;
extern const TypeDesc ND_swizzle_color4_vector3;
extern const TypeDesc ND_swizzle_color4_vector2;
extern const TypeDesc ND_swizzle_color4_color4;
extern const TypeDesc ND_swizzle_color4_color3;
extern const TypeDesc ND_swizzle_color4_float;
extern const TypeDesc ND_swizzle_color3_vector4;
extern const TypeDesc ND_swizzle_color3_vector3;
extern const TypeDesc ND_swizzle_color3_vector2;
extern const TypeDesc ND_swizzle_color3_color4;
extern const TypeDesc ND_swizzle_color3_color3;
extern const TypeDesc ND_swizzle_color3_float;
// The last input has five outputs, as there is no float to float swizzle.
extern const TypeDesc ND_swizzle_float_vector4;
extern const TypeDesc ND_swizzle_float_vector3;
extern const TypeDesc ND_swizzle_float_vector2;
extern const TypeDesc ND_swizzle_float_color4;
extern const TypeDesc ND_swizzle_float_color3;
// Conversions are grouped by input, and in each group the surfaceshader output comes last. Not
// each pair of values exists, so check this list before relying on one.
extern const TypeDesc ND_convert_float_vector4;
extern const TypeDesc ND_convert_float_vector3;
extern const TypeDesc ND_convert_float_vector2;
extern const TypeDesc ND_convert_float_color4;
extern const TypeDesc ND_convert_float_color3;
extern const TypeDesc ND_convert_float_surfaceshader;
// Integer and boolean appear as inputs only; no node here converts to them.
extern const TypeDesc ND_convert_integer_float;
extern const TypeDesc ND_convert_integer_surfaceshader;
extern const TypeDesc ND_convert_boolean_float;
extern const TypeDesc ND_convert_boolean_surfaceshader;
extern const TypeDesc ND_convert_color3_color4;
extern const TypeDesc ND_convert_color3_vector3;
extern const TypeDesc ND_convert_color3_surfaceshader;
extern const TypeDesc ND_convert_color4_color3;
extern const TypeDesc ND_convert_color4_vector4;
extern const TypeDesc ND_convert_color4_surfaceshader;
extern const TypeDesc ND_convert_vector2_vector3;
extern const TypeDesc ND_convert_vector2_surfaceshader;
extern const TypeDesc ND_convert_vector3_vector4;
extern const TypeDesc ND_convert_vector3_vector2;
extern const TypeDesc ND_convert_vector3_color3;
extern const TypeDesc ND_convert_vector3_surfaceshader;
extern const TypeDesc ND_convert_vector4_vector3;
extern const TypeDesc ND_convert_vector4_color4;
extern const TypeDesc ND_convert_vector4_surfaceshader;
// The suffix of an extract names its input, with one exception: ND_extract_float reads a color3.
extern const TypeDesc ND_extract_vector4;
extern const TypeDesc ND_extract_vector3;
extern const TypeDesc ND_extract_vector2;
extern const TypeDesc ND_extract_color4;
extern const TypeDesc ND_extract_color3;
extern const TypeDesc ND_extract_float;
// The digit is the number of inputs, not of channels in the result: ND_combine2_vector4VV joins
// two values into a vector4, while ND_combine4_vector4 takes four floats.
extern const TypeDesc ND_combine2_vector2;
extern const TypeDesc ND_combine2_vector4VV;
extern const TypeDesc ND_combine2_vector4VF;
extern const TypeDesc ND_combine2_color4CF;
extern const TypeDesc ND_combine3_vector3;
extern const TypeDesc ND_combine3_color3;
extern const TypeDesc ND_combine4_vector4;
extern const TypeDesc ND_combine4_color4;
// Here the digit counts the outputs, and the suffix names the input being split, so
// ND_separate3_color3 turns one color3 into three floats.
extern const TypeDesc ND_separate2_vector2;
extern const TypeDesc ND_separate3_vector3;
extern const TypeDesc ND_separate3_color3;
extern const TypeDesc ND_separate4_vector4;
extern const TypeDesc ND_separate4_color4;

/// The types above, in registration order.
extern const TableFile kChannelNodeTypesFile;

} // namespace StubDesc::ShaderNode

#endif // STUBDESC_SHADERNODE_CHANNEL_NODE_TYPES_H
