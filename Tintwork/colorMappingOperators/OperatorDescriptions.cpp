/*
 * Holds the user-facing texts of the operators in one constant table and answers lookups by short
 * type name. OperatorRegistration strips the "Pellam." prefix, asks for the UI name and then for
 * the help text, and stores both in the user data of the operator's Data type. An unknown name
 * yields empty strings rather than an error, and an empty UI name makes the registration attach
 * neither text.
 */
#include "Tintwork/colorMappingOperators/OperatorDescriptions.h"

namespace Norix {

namespace {

// Appended to the help of every operator whose output is not linear.
constexpr const char16_t* kNonlinear =
    u"Beware that applying this operator results in NONLINEAR output. So when composing render elements together, "
    u"this operator has to be disabled to get correct results - e.g. when using render elements that split the output "
    u"to reflection/refraction, only linear operations should be used before combining those elements back together.";

// One row of the table. The description may be null, while the UI name must not be, because
// getOperatorUiName builds a String from it unchecked. The nonlinear flag only controls whether
// the shared warning is appended to the help.
struct OperatorTexts {
    const char16_t* typeName;
    const char16_t* uiName;
    const char16_t* description;
    bool nonlinear;
};

// The rows hold only literals and flags, so the table is constant-initialised and can be read by
// registration objects constructed in other source files while the library loads. Keep it free of
// values that need code to run at startup. Descriptions flagged nonlinear end in a blank line, so
// that the appended warning starts its own paragraph; a new flagged row should do the same.
const OperatorTexts kTexts[] = {
    {u"AcesOtOperator", u"ACES OT",
     u"Applies approximate ACES Output Transform which consists of Reference Rendering Transform (RRT) and Output "
     u"Device Transform (ODT). Note that when the opacity is different than 1.0, the unmapping of the operator's effect "
     u"is not precise.\n\n",
     true},
    {u"AdvancedFilmicOperator", u"Advanced Filmic",
     u"Applies highlight compression and shadow saturation control using Filmic S-curve. Allows more control over the "
     u"curve compared to the basic Filmic operator. When enabled, the output is always in the interval [0, 1] so the "
     u"bright pixels are compressed.\n\n",
     true},
    {u"ContrastOperator", u"Contrast",
     u"Changes contrast - the difference in brightness between light and dark areas of the image. Values greater than "
     u"1 increase the image contrast, values below 1 decrease it.\n\n",
     true},
    {u"CurvesOperator", u"Curves", u"Applies custom color mapping curves.\n\n", true},
    {u"FilmicOperator", u"Filmic", u"Allows highlight compression and shadow saturation control using Filmic S-curve.\n\n",
     true},
    {u"GreenMagentaTintOperator", u"Green-Magenta Tint",
     u"Applies green-magenta tint - the complement of temperature in white balance. Setting a negative value will "
     u"result in magenta-looking picture, while a positive value will lead to greenish picture. The default value 0.0 "
     u"has no effect.",
     false},
    {u"LinearToSrgbOperator", u"Linear to sRGB", nullptr, false},
    {u"LutOperator", u"LUT",
     u"Changes the overall look of the image by applying a predefined LUT.\n\nNote that the effect of this operator may "
     u"not be unmapped correctly in IrrinTonemapControl, especially with the \"logarithmic\" option checked or "
     u"\"opacity\" set lower than 1.\n\n",
     true},
    {u"PhotographicExposureOperator", u"Photographic Exposure",
     u"Changes overall exposure of the image based on the settings of the currently used camera.", false},
    {u"ReinhardOperator", u"Highlight Compression",
     u"Compresses highlights in the image to reduce / remove burned - out areas. Increasing the value removes "
     u"burned-out areas, decreasing it amplifies highlights.\n\n",
     true},
    {u"SaturationOperator", u"Saturation",
     u"Controls the overall image saturation. Positive values increase image saturation, negative values decrease "
     u"it.\n\n",
     true},
    {u"SimpleExposureOperator", u"Simple Exposure", u"Changes the overall exposure of the image.", false},
    {u"SrgbToLinearOperator", u"sRGB to Linear", nullptr, false},
    {u"TintOperator", u"Tint",
     u"Sets the overall color tint of the scene. The entire image is multiplied by this color. This can be used both to "
     u"add and remove color tint from the image.\n\nTo add tint, just select the color of the tint directly. To remove "
     u"tint from any rendered object, pick its color using the 'pick inverse' eyedropper in Irrin Improved Color "
     u"Picker.",
     false},
    {u"ToneCurveOperator", u"Tone Curve",
     u"Allows independent control of different tones of the image - shadows (the darkest areas), darks, lights and "
     u"highlights (the brightest ares).\n\n",
     true},
    {u"VignetteOperator", u"Vignette", u"Simulates real world camera vignette by darkening the edges of the image.",
     false},
    {u"WhiteBalanceOperator", u"White Balance",
     u"Sets the white balance point using Kelvin temperature, often used in photography. Lower temperature leads to "
     u"bluish, cold appearance of the image, while higher temperature leads to warm appearance.",
     false},
};

// Linear search over the short names, with the first match winning. The returned pointer refers to
// static storage and stays valid, and null means the name has no row.
const OperatorTexts* find(StringView typeName) {
    for (const OperatorTexts& texts : kTexts) {
        if (StringView(texts.typeName) == typeName) {
            return &texts;
        }
    }
    return nullptr;
}

} // namespace

// "ToneCurveOperator" gives "Tone Curve", while "Pellam.ToneCurveOperator" finds nothing, since
// the rows carry no prefix.
String getOperatorUiName(StringView typeName) {
    const OperatorTexts* texts = find(typeName);
    return texts != nullptr ? String(texts->uiName) : String();
}

String getOperatorDescription(StringView typeName) {
    const OperatorTexts* texts = find(typeName);
    // The null description has to be caught before the String below is built from it.
    // "LinearToSrgbOperator" takes this exit although it has a UI name, so its registration sets a
    // name and no help text.
    if (texts == nullptr || texts->description == nullptr) {
        return String();
    }
    String text(texts->description);
    // "CurvesOperator" gets its one sentence, a blank line and the warning; "TintOperator" is
    // returned as it stands in the table.
    if (texts->nonlinear) {
        text << StringView(kNonlinear);
    }
    return text;
}

} // namespace Norix
