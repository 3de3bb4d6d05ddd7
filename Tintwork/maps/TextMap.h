#pragma once
// The text map entity: a line of text shown as a screen-space pattern
// (TextMapEvaluator.h), its Data, and the whole-image form of the pattern
// that a host can ask for.

#include <cstdint>

#include "NorixLib/geometry/Pixel.h"
#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/ui/Bitmap.h"
#include "Tintwork/Export.h"
#include "Tintwork/IMap.h"
#include "Tintwork/maps/TextMapEvaluator.h"

namespace Norix {

class TINTWORK_API TextMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<String> text{"text", String::fromAscii("TextMap")};
        DataObjects::PropertyDeclaration<Rgb> textColor{"textColor", Rgb{1.0f, 1.0f, 1.0f, 0.0f}};
        DataObjects::PropertyDeclaration<Rgb> backgroundColor{"backgroundColor", Rgb{}};
        DataObjects::PropertyDeclaration<int32_t> fontSize{"fontSize", 12};
    };
    using Evaluator = TextMapEvaluator;

    static EntityHolder<TextMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

    /// The map's settings as its data object holds them now.
    TextMapSettings getSettings() const;

    /// The pattern over a size.x by size.y image, from a fresh rasterisation
    /// of the current data; empty for a size without pixels.
    BitmapImpl<Rgb> fillBitmap(Pixel size) const;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix
