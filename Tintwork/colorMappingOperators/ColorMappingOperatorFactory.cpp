/*
 * Fills a table with the built-in operators and looks descriptors up in it to turn a data object
 * into a working operator. The constructor registers the built-in types on the first `getInstance`
 * call; `createOperator` then picks an entry by the data's type name and runs its `create`
 * function.
 */
#include "Tintwork/colorMappingOperators/ColorMappingOperatorFactory.h"

#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/LutOperator.h"
#include "Tintwork/colorMappingOperators/ToneMappingOperators.h"

namespace Norix {

// A function-local static: built on the first call, and only once even if several threads make
// that call together.
ColorMappingOperatorFactory& ColorMappingOperatorFactory::getInstance() {
    static ColorMappingOperatorFactory factory;
    return factory;
}

// The texts are menu names, not lookup keys: the key comes from the operator's Data type, so
// changing a text does not affect lookups. Each registration also makes a temporary operator to
// read its category, so an operator constructor must not call `getInstance`, whose static is still
// being initialised here.
ColorMappingOperatorFactory::ColorMappingOperatorFactory() {
    registerDescriptor<AcesOtOperator>(String(u"ACES Output Transform"));
    registerDescriptor<AdvancedFilmicOperator>(String(u"Advanced Filmic Mapping"));
    registerDescriptor<ContrastOperator>(String(u"Contrast"));
    registerDescriptor<CurvesOperator>(String(u"Curves"));
    registerDescriptor<FilmicOperator>(String(u"Filmic Mapping"));
    registerDescriptor<GreenMagentaTintOperator>(String(u"Green-Magenta Tint"));
    registerDescriptor<IdentityOperator>(String(u"Identity"));
    registerDescriptor<LinearToSrgbOperator>(String(u"Linear to sRGB"));
    registerDescriptor<LutOperator>(String(u"LUT"));
    registerDescriptor<PhotographicExposureOperator>(String(u"Photographic Exposure"));
    registerDescriptor<ReinhardOperator>(String(u"Reinhard Highlight Compression"));
    registerDescriptor<SaturationOperator>(String(u"Saturation"));
    registerDescriptor<SimpleExposureOperator>(String(u"Simple Exposure"));
    registerDescriptor<SrgbToLinearOperator>(String(u"sRGB to Linear"));
    registerDescriptor<TintOperator>(String(u"Tint"));
    registerDescriptor<VignetteOperator>(String(u"Vignette"));
    registerDescriptor<ToneCurveOperator>(String(u"Tone Curve"));
    registerDescriptor<WhiteBalanceOperator>(String(u"White Balance"));
}

void ColorMappingOperatorFactory::registerDescriptor(String typeName, ColorMappingOperatorDescriptor descriptor) {
    m_descriptors.insert(std::move(typeName), std::move(descriptor));
}

bool ColorMappingOperatorFactory::containsDescriptor(StringView typeName) const {
    return m_descriptors.contains(typeName);
}

EntityHolder<UnaryColorMappingOperator> ColorMappingOperatorFactory::createOperator(const GenericObject& data) const {
    const auto* entry = m_descriptors.find(data.getValueObject().getTypeName());
    return entry != nullptr ? entry->second.create(data) : EntityHolder<UnaryColorMappingOperator>();
}

} // namespace Norix
