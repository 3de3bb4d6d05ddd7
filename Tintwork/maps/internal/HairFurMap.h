#pragma once
// The two strand maps of converted hair: each strand of a hair object gets
// its own value from a per-strand list of the map's data, found by the
// shading point's primitive identifier. The colour map runs from a root to
// a tip colour along the strand (the third uvw component of channel 0); the
// data map gives one number per strand. Red marks strands without data and
// bad data.

#include "NorixLib/model/dataObjects/native/Declarations.h"
#include "NorixLib/model/dataObjects/values/ListObject.h"
#include "Tintwork/Export.h"
#include "Tintwork/GeometryObjects.h"
#include "Tintwork/IMap.h"
#include "Tintwork/ShadingRecords.h"

namespace Norix {

struct HairStrandColorList {
    DataObjects::ListObject list;
};
struct FloatList {
    DataObjects::ListObject list;
};

} // namespace Norix

namespace Norix::DataObjects {
TINTWORK_VALUE_LIST(HairStrandColorList, HairStrandColor);
TINTWORK_VALUE_LIST(FloatList, float);
} // namespace Norix::DataObjects

namespace Norix {

class TINTWORK_API HairFurStrandColorMap : public IMap {
public:
    using StrandColor = HairStrandColor;
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<HairStrandColorList> strandColors{"strandColors"};
    };

    static EntityHolder<HairFurStrandColorMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

class TINTWORK_API HairFurStrandDataMap : public IMap {
public:
    struct Data : DataObjects::ObjectDeclaration<Data> {
        DataObjects::PropertyDeclaration<FloatList> strandData{"strandData"};
    };

    static EntityHolder<HairFurStrandDataMap> makeNew();
    StringView getClassName() const override;
    EntityHolder<Entity> makeNewInstance() const override;

private:
    OptimizedResult getEvaluatorImpl() const override;
};

} // namespace Norix
