/*
 * Declares constant descriptors for render channel plugins, and one table that lists them, so
 * other code can refer to a single channel type by name or walk the whole group. Only declarations
 * stand here; each name needs exactly one definition in a source file that includes this header.
 */
#ifndef STUBDESC_SCENE_RENDER_CHANNEL_TYPES_H
#define STUBDESC_SCENE_RENDER_CHANNEL_TYPES_H

// Render channels.

#include "frame/TypeDesc.h"

namespace StubDesc::Scene {

// In C++ a const object at namespace scope has internal linkage unless it is first declared
// extern. These declarations therefore have to be visible where the objects are defined, or other
// source files would fail to link against them.
extern const TypeDesc RenderChannelObjectSelect;
extern const TypeDesc RenderChannelMultiMatte;
extern const TypeDesc RenderChannelCryptomatte;
extern const TypeDesc RenderChannelBackToBeauty;
extern const TypeDesc RenderChannelLightMix;
extern const TypeDesc RenderChannelCoatReflection;
extern const TypeDesc RenderChannelCoat;
extern const TypeDesc RenderChannelSheenReflection;
extern const TypeDesc RenderChannelSheen;
extern const TypeDesc RenderChannelLightSelect;
extern const TypeDesc RenderChannelLightingAnalysis;
extern const TypeDesc RenderChannelToon;
extern const TypeDesc RenderChannelInvertedFloat;
extern const TypeDesc RenderChannelDenoiser;
extern const TypeDesc RenderChannelDRBucket;
extern const TypeDesc RenderChannelMtlID;
extern const TypeDesc RenderChannelNodeID;
extern const TypeDesc RenderChannelCoverage;
extern const TypeDesc RenderChannelAmbientOcclusion;
extern const TypeDesc RenderChannelExtraTexInt;
extern const TypeDesc RenderChannelExtraTexFloat;
extern const TypeDesc RenderChannelExtraTex;
extern const TypeDesc RenderChannelVelocity;
extern const TypeDesc RenderChannelRenderID;
extern const TypeDesc RenderChannelZDepth;
extern const TypeDesc RenderChannelBumpNormals;
extern const TypeDesc RenderChannelNormals;
extern const TypeDesc RenderChannelInteger;
extern const TypeDesc RenderChannelGlossiness;
extern const TypeDesc RenderChannelColorModo;
extern const TypeDesc RenderChannelColor;

/// The types above, in registration order.
extern const TableFile kRenderChannelTypesFile;

} // namespace StubDesc::Scene

#endif // STUBDESC_SCENE_RENDER_CHANNEL_TYPES_H
