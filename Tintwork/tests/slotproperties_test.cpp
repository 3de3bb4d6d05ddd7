// Colour-or-map and material slot properties of the maps: the declared
// type and default of each on a data object made from its type alone (no
// entity set-up), a map with a colour-or-map over another map and a select
// map with a list of them going round through the binary, XML and simple
// text back ends with their map references, the same data in the form the
// slots were stored in as nested objects read back, and the entity walk and
// a tracked graph reaching the maps inside the values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LibraryEnvironment.h"
#include "MapTestSupport.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/model/dataObjects/native/GenericObject.h"
#include "NorixLib/model/dataObjects/native/GenericPropertyAccessor.h"
#include "NorixLib/model/entities/EntityGraphTracker.h"
#include "NorixLib/model/entities/EntityGraphUtils.h"
#include "NorixLib/model/entities/EntitySerialization.h"
#include "Tintwork/ColorOrMap.h"
#include "Tintwork/maps/MapEntity.h"
#include "Tintwork/maps/MiscMapEntities.h"

namespace Norix {
namespace {

// Returns an owned std::string, so a result can be compared or kept after the temporary conversion
// buffer is gone.
std::string utf8(const String& text) { return text.toUtf8('?').text(); }

// The value is compared as text, so spacing counts. In "0 0 0  true" the two spaces enclose the
// empty map reference between the colour and mapOn; removing one would break the comparison.
struct DefaultRow {
    const char16_t* type;
    const char16_t* property;
    const char* typeName;
    const char* value;
};

// The declared type and default of every colour-or-map and slot property
// whose default is not the type's own, and one of each kind that is.
const DefaultRow kDefaults[] = {
    {u"Pellam.MaxFalloffMap.Data", u"near_map", "Pellam.ColorOrMap", "0 0 0  true"},
    {u"Pellam.MaxFalloffMap.Data", u"far_map", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.SlotMultiplyMap.Data", u"first", "Pellam.MaterialMapSlot", "0 0 0  true 1 1 1 1 alphaBlend 1"},
    {u"Pellam.BlinnToGgxMap.Data", u"blinnGlossiness", "Pellam.MaterialMapSlot", "0 0 0  true 1 1 1 1 alphaBlend 1"},
    {u"Pellam.SelectMap.Data", u"inputMaps", "list<Pellam.ColorOrMap>", "{}"},
    {u"Pellam.MixMap.Data", u"mixMap", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.TileMap.Data", u"tileColor", "Pellam.ColorOrMap", "0.262745112 0.141176477 0.0901960805  true"},
    {u"Pellam.TileMap.Data", u"gapColor", "Pellam.ColorOrMap", "0.800000012 0.78039217 0.752941191  true"},
    {u"Pellam.TileMap.Data", u"distortionMap", "Pellam.ColorOrMap", "0.5 0.5 0.5  true"},
    {u"Pellam.AoMap.Data", u"colorUnoccluded", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.AoMap.Data", u"distanceMap", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.NoiseMap.Data", u"color2", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.CheckerMap.Data", u"color2", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.CurvatureMap.Data", u"convex", "Pellam.ColorOrMap", "1 0 0  true"},
    {u"Pellam.CurvatureMap.Data", u"concave", "Pellam.ColorOrMap", "0 1 0  true"},
    {u"Pellam.CurvatureMap.Data", u"distanceMap", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.FalloffMap.Data", u"colorFacing", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.FresnelMap.Data", u"perpendicularMap", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.UserPropertyMap.Data", u"defaultColor", "Pellam.ColorOrMap", "1 0 0  true"},
    {u"Pellam.ColorEdgeMap.Data", u"farColor", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.RoundEdgesMap.Data", u"radiusMultiplier", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.NormalMap.Data", u"normalMap", "Pellam.ColorOrMap", "0.5 0.5 1  true"},
    {u"Pellam.WireframeMap.Data", u"edgeMap", "Pellam.ColorOrMap", "1 0 0  true"},
    {u"Pellam.WireframeMap.Data", u"verticesMap", "Pellam.ColorOrMap", "0 1 0  true"},
    {u"Pellam.DistanceMap.Data", u"distanceScale", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.DistanceMap.Data", u"colorNear", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.DistanceMap.Data", u"colorInside", "Pellam.ColorOrMap", "1 0 0  true"},
    {u"Pellam.ColorCorrectMap.Data", u"linearAdjustments_tint", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.CellularMap.Data", u"highColor", "Pellam.ColorOrMap", "1 1 1  true"},
    {u"Pellam.CellularMap.Data", u"midColor", "Pellam.ColorOrMap", "0.5 0.5 0.5  true"},
    {u"Pellam.CellularMap.Data", u"lowColor", "Pellam.ColorOrMap", "0 0 0  true"},
};

TEST(TintworkSlotProperties, DeclaredTypesAndDefaultsOfADataObjectOfTheTypeAlone) {
    for (const DefaultRow& row : kDefaults) {
        SCOPED_TRACE(utf8(String(row.type)) + " " + utf8(String(row.property)));
        // Built from the type name alone, so the defaults have to come from the type's declaration
        // and not from code that runs when a map entity is made.
        GenericObject data = GenericObject::construct(StringView(row.type));
        ASSERT_TRUE(data.isValid());
        const DataObjects::PropertyPath path = data.parseUnsafe(row.property);
        // Asserted because the next line dereferences the definition; a property that was renamed
        // then fails with the type and property of its row in the trace.
        ASSERT_NE(data.peekTypeDefinition(path), nullptr);
        EXPECT_EQ(utf8(data.peekTypeDefinition(path)->getName()), row.typeName);
        // Floats are written with up to nine significant digits, enough to identify a float
        // exactly, so a default such as 0.262745112 (67 / 255) is pinned to the bit.
        EXPECT_EQ(utf8(GenericPropertyAccessor(data, path, nullptr).getTextValue()), row.value);
    }
}

// The traces print the number of the back end: 0 is binary, 1 XML and 2 text.
enum class Backend { Binary, Xml, Text };

// Two lowercase digits per byte, the high half first: 10 becomes "0a". The stored rows use the
// same form and are compared as text, so uppercase digits would fail.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The inverse of hexOf. Writing the bound as i + 1 < size avoids unsigned wrap-around on an empty
// string, and an odd last digit is ignored. A pair that starts with something other than a digit
// makes stoi throw, which the callers' ASSERT_NO_THROW reports.
std::vector<uint8_t> bytesOfHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

/// The data in the back end's form (binary as hex digits), each referenced
/// entity's data written at its reference.
std::string store(const GenericObject& data, Backend backend) {
    // The serializers get a pointer to this saver, so it is declared first and outlives them.
    InlineEntityReferenceSaver saver;
    if (backend == Backend::Text) {
        SimpleTextSerializer text;
        // Attached before the value is written, since references are met while it is being
        // written.
        text.contexts().attach<IEntityReferenceSaver>(&saver);
        data.getValueObject().serializeValue(text);
        return utf8(text.getResult());
    }
    Io::ArrayOutputStream bytes;
    if (backend == Backend::Binary) {
        // The serializer lives in an inner block and is gone before the bytes of its stream are
        // read.
        BinarySerializer out(bytes);
        out.contexts().attach<IEntityReferenceSaver>(&saver);
        data.getValueObject().serializeValue(out);
    } else {
        XmlSerializer out(bytes, String(u"data"));
        out.contexts().attach<IEntityReferenceSaver>(&saver);
        // The XML value sits in a "value" group that load has to enter in the same way; a change
        // here needs the same change there.
        out.enterGroup("value");
        data.getValueObject().serializeValue(out);
        out.exitGroup("value", ISerializer::GroupType::Plain);
        // The document has to be completed before the stream is read below.
        out.finalize();
    }
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data().data());
    const std::vector<uint8_t> written(begin, begin + bytes.data().size());
    // Binary data contain zero bytes, which would cut short the expected rows, as these are plain
    // C strings. Hex digits avoid that and make a failed comparison readable. XML is text already
    // and is returned as it is.
    return backend == Backend::Binary ? hexOf(written) : std::string(written.begin(), written.end());
}

// Reads into an object that already exists and has the right type; the stored string must come
// from the same back end, since nothing in it is checked to tell them apart. The steps mirror
// store: loader attached first, then the value, with the group around it for XML.
void load(const std::string& stored, Backend backend, GenericObject& into) {
    InlineEntityReferenceLoader loader;
    if (backend == Backend::Text) {
        SimpleTextDeserializer in(String::fromUtf8(stored.c_str(), '?'));
        in.contexts().attach<IEntityReferenceLoader>(&loader);
        into.getValueObject().deserializeValue(in);
        return;
    }
    const std::vector<uint8_t> bytes =
        backend == Backend::Binary ? bytesOfHex(stored) : std::vector<uint8_t>(stored.begin(), stored.end());
    // The stream is given a pointer into bytes, which is therefore a named local that lives until
    // reading is done.
    Io::MemoryInputStream input(bytes.data(), int64_t(bytes.size()));
    if (backend == Backend::Binary) {
        BinaryDeserializer in(input, int64_t(bytes.size()));
        in.contexts().attach<IEntityReferenceLoader>(&loader);
        into.getValueObject().deserializeValue(in);
        return;
    }
    XmlDeserializer in(input);
    in.contexts().attach<IEntityReferenceLoader>(&loader);
    in.enterGroup("value");
    into.getValueObject().deserializeValue(in);
    in.exitGroup("value", ISerializer::GroupType::Plain);
    // Ends the document after its group was left, the counterpart of finalize in store.
    in.finalize();
}

// A fresnel map whose "parallelMap" is switched off over a constant colour,
// and a select map of two entries (one over the same constant colour, one
// switched off) choosing the second.
EntityHolder<ConstantColorMap> constantInput() {
    // Components that are exact in binary (0.5, 0.25, 0.125) come back unchanged from a text form
    // as well, so the checks can use plain equality.
    EntityHolder<ConstantColorMap> constant = ConstantColorMap::makeNew();
    MapEntity::write(*constant->getData(), u"color", Rgb{0.5f, 0.25f, 0.125f, 1.0f});
    return constant;
}

EntityHolder<FresnelMap> fresnelOver(const EntityHolder<ConstantColorMap>& constant) {
    EntityHolder<FresnelMap> fresnel = FresnelMap::makeNew();
    // Switched off but with a map: the map has to survive storing although it has no effect. The
    // perpendicular slot is left alone so that its default is tested too.
    MapEntity::write(*fresnel->getData(), u"parallelMap",
                     ColorOrMap{Rgb{0.1f, 0.2f, 0.3f, 1.0f}, EntityHolder<IMap>(constant), false});
    return fresnel;
}

EntityHolder<SelectMap> selectOver(const EntityHolder<ConstantColorMap>& constant) {
    EntityHolder<SelectMap> select = SelectMap::makeNew();
    GenericObject& data = *select->getData();
    // The list is read out, filled and written back as a whole. insert returns an untyped pointer
    // to the new element, hence the casts; the list's element type has to be ColorOrMap for them
    // to hold.
    MapEntity::ColorOrMapList inputs = MapEntity::read<MapEntity::ColorOrMapList>(data, u"inputMaps");
    *static_cast<ColorOrMap*>(inputs.list.insert(0, 1)) =
        ColorOrMap{Rgb{0.25f, 0.5f, 0.75f, 1.0f}, EntityHolder<IMap>(constant), true};
    *static_cast<ColorOrMap*>(inputs.list.insert(1, 1)) = ColorOrMap{Rgb{1.0f, 0.0f, 0.0f, 1.0f}, {}, false};
    MapEntity::write(data, u"inputMaps", inputs);
    // The index counts from 0, so 1 chooses the second entry, the red one without a map.
    MapEntity::write(data, u"index", int32_t(1));
    return select;
}

void expectConstantInput(const EntityHolder<IMap>& map) {
    // Stops before the map is dereferenced. A fatal assertion leaves only this helper, not the
    // test that called it, and it needs a function returning void, as the helpers here are.
    ASSERT_TRUE(map);
    EXPECT_EQ(utf8(String(map->getClassName())), "Pellam.ConstantColorMap");
    // The stored forms hold three components of a colour, as in "0.5 0.25 0.125"; the fourth one,
    // 1 when it was written, is not among them.
    EXPECT_EQ(MapEntity::read<Rgb>(*map->getData(), u"color"), (Rgb{0.5f, 0.25f, 0.125f, 0.0f}));
}

void expectFresnel(const GenericObject& data) {
    const ColorOrMap parallel = MapEntity::readColorOrMap(data, u"parallelMap");
    EXPECT_EQ(parallel.color, (Rgb{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_FALSE(parallel.mapOn);
    expectConstantInput(parallel.map);
    // This slot was not set by fresnelOver, so it must come back as the default white with its map
    // switched on.
    const ColorOrMap perpendicular = MapEntity::readColorOrMap(data, u"perpendicularMap");
    EXPECT_EQ(perpendicular, MapEntity::colorSlot(1, 1, 1));
}

void expectSelect(const GenericObject& data) {
    const auto inputs = MapEntity::read<MapEntity::ColorOrMapList>(data, u"inputMaps");
    // Asserted so that the two elements are not fetched from a list that is too short.
    ASSERT_EQ(inputs.list.getCount(), 2);
    const auto& first = *static_cast<const ColorOrMap*>(inputs.list.getElement(0));
    const auto& second = *static_cast<const ColorOrMap*>(inputs.list.getElement(1));
    EXPECT_EQ(first.color, (Rgb{0.25f, 0.5f, 0.75f, 0.0f}));
    EXPECT_TRUE(first.mapOn);
    expectConstantInput(first.map);
    EXPECT_EQ(second, (ColorOrMap{Rgb{1.0f, 0.0f, 0.0f, 0.0f}, {}, false}));
    EXPECT_EQ(MapEntity::read<int32_t>(data, u"index"), 1);
}

// Storing and loading are tested as a pair here: an error made the same way in both directions
// would pass. The rows of stored data further down cover that.
TEST(TintworkSlotProperties, SlotsWithTheirMapsGoRoundThroughEveryBackEnd) {
    const EntityHolder<ConstantColorMap> constant = constantInput();
    const EntityHolder<FresnelMap> fresnel = fresnelOver(constant);
    const EntityHolder<SelectMap> select = selectOver(constant);
    for (const Backend backend : {Backend::Binary, Backend::Xml, Backend::Text}) {
        SCOPED_TRACE(int(backend));
        // A new map for each back end, so that values read by the one before cannot make a later
        // check pass.
        const EntityHolder<FresnelMap> fresnelRead = FresnelMap::makeNew();
        ASSERT_NO_THROW(load(store(*fresnel->getData(), backend), backend, *fresnelRead->getData()));
        expectFresnel(*fresnelRead->getData());
        const EntityHolder<SelectMap> selectRead = SelectMap::makeNew();
        ASSERT_NO_THROW(load(store(*select->getData(), backend), backend, *selectRead->getData()));
        expectSelect(*selectRead->getData());
        MapTest::Context context;
        // Goes beyond comparing fields: the map that was read must also evaluate. Index 1 picks
        // the entry with mapOn false, so the result is its plain red with alpha 1.
        EXPECT_EQ(selectRead->getEvaluator().evaluator->evalColor(context, nullptr), (RgbAlpha{1, 0, 0, 1}));
    }
}

// "Fresnel" chooses the fresnel map and any other name the select map, so a row for a third map
// would need a branch in both loops of the test below.
struct StoredRow {
    const char* map;
    Backend backend;
    const char* stored;
};

// The same two maps as written when each slot was a nested object of its
// "color", "map" and "mapOn" (binary as hex digits).
const StoredRow kStoredAsObjects[] = {
    {"Fresnel", Backend::Binary,
        "5c8fc23fcdcccc3dcdcc4c3e9a99993e011750656c6c616d2e436f6e7374616e74436f6c6f724d617041420f000000000010"
        "0000003f0000803e0000003e0000803f000000803f0000803f0000803f000001"},
    {"Fresnel", Backend::Xml,
        "<data><value><ior>1.51999998</ior><parallelMap><color>0.100000001 0.200000003 0.300000012</color><ma"
        "p><entity class=\"Pellam.ConstantColorMap\"><id>1000001</id><data><color>0.5 0.25 0.125</color><alpha>"
        "1</alpha></data></entity></map><mapOn>false</mapOn></parallelMap><perpendicularMap><color>1 1 1</col"
        "or><map><entity_reference/></map><mapOn>true</mapOn></perpendicularMap></value></data>"},
    {"Fresnel", Backend::Text,
        "1.51999998 0.100000001 0.200000003 0.300000012 true Pellam.ConstantColorMap 1000001 0.5 0.25 0.125 1"
        " false 1 1 1 false \"\" true"},
    {"Select", Backend::Binary,
        "020000803e0000003f0000403f011750656c6c616d2e436f6e7374616e74436f6c6f724d617041420f000000000010000000"
        "3f0000803e0000003e0000803f010000803f000000000000000000000001000000"},
    {"Select", Backend::Xml,
        "<data><value><inputMaps><item><color>0.25 0.5 0.75</color><map><entity class=\"Pellam.ConstantColorMa"
        "p\"><id>1000001</id><data><color>0.5 0.25 0.125</color><alpha>1</alpha></data></entity></map><mapOn>t"
        "rue</mapOn></item><item><color>1 0 0</color><map><entity_reference/></map><mapOn>false</mapOn></item"
        "></inputMaps><index>1</index></value></data>"},
    {"Select", Backend::Text,
        "{ 0.25 0.5 0.75 true Pellam.ConstantColorMap 1000001 0.5 0.25 0.125 1 true 1 0 0 false \"\" false } 1"},
};

// The rows are fixed text, not output of store, so a change of the format that alters reading and
// writing together is still noticed. Reading comes first, then writing is compared with the same
// rows.
TEST(TintworkSlotProperties, DataStoredWithSlotsAsNestedObjectsReadsBack) {
    for (const StoredRow& row : kStoredAsObjects) {
        SCOPED_TRACE(std::string(row.map) + " " + std::to_string(int(row.backend)));
        if (std::string(row.map) == "Fresnel") {
            const EntityHolder<FresnelMap> read = FresnelMap::makeNew();
            // The row is converted from a C string, which works for binary because it is held as
            // hex digits.
            ASSERT_NO_THROW(load(row.stored, row.backend, *read->getData()));
            expectFresnel(*read->getData());
        } else {
            const EntityHolder<SelectMap> read = SelectMap::makeNew();
            ASSERT_NO_THROW(load(row.stored, row.backend, *read->getData()));
            expectSelect(*read->getData());
        }
    }
    // And what is written now is that form, byte for byte, but for the id
    // of the constant colour (its instance number; 1000001 in the rows).
    const EntityHolder<ConstantColorMap> constant = constantInput();
    // Built by the same helpers that expectFresnel and expectSelect describe, so the rows, the
    // helpers and the checks have to change together.
    const EntityHolder<FresnelMap> fresnel = fresnelOver(constant);
    const EntityHolder<SelectMap> select = selectOver(constant);
    // The number depends on how many entities were made before, so it differs from the one in the
    // rows and has to be exchanged before comparing.
    const uint64_t id = constant->getInstanceNumber();
    std::vector<uint8_t> idBytes;
    // Eight bytes, the lowest first, as the binary back end writes the id: 258 (0x0102) becomes 02
    // 01 and six zero bytes.
    for (int shift = 0; shift < 64; shift += 8) {
        idBytes.push_back(uint8_t(id >> shift));
    }
    for (const StoredRow& row : kStoredAsObjects) {
        SCOPED_TRACE(std::string(row.map) + " " + std::to_string(int(row.backend)));
        std::string written = store(std::string(row.map) == "Fresnel" ? *fresnel->getData() : *select->getData(),
                                    row.backend);
        const std::string from = row.backend == Backend::Binary ? hexOf(idBytes) : std::to_string(id);
        // Both strings are the id 1000001 of the rows, once as 16 hex digits in the byte order
        // used above and once in decimal.
        const std::string to = row.backend == Backend::Binary ? "41420f0000000000" : "1000001";
        const size_t at = written.find(from);
        // replace would throw for a position of npos, so a missing id stops the test here with a
        // clear failure.
        ASSERT_NE(at, std::string::npos);
        written.replace(at, from.size(), to);
        EXPECT_EQ(written, row.stored);
    }
}

TEST(TintworkSlotProperties, TheEntityWalkAndATrackedGraphReachTheMapsInsideSlotValues) {
    const EntityHolder<ConstantColorMap> constant = constantInput();
    // Two kinds of nesting are covered: the fresnel map holds the constant directly in a slot that
    // is switched off, the select map holds it in a list element. The walk must enter both.
    for (const EntityHolder<Entity>& root :
         {EntityHolder<Entity>(fresnelOver(constant)), EntityHolder<Entity>(selectOver(constant))}) {
        bool reached = false;
        // Continue keeps the walk going after a hit, so the result is collected with "or"; a plain
        // assignment would let a later entity reset it. Entities are compared by address, since an
        // equal copy would not prove that this one was reached.
        visitEntityGraphNodes(root, [&](const EntityHolder<Entity>& entity) {
            reached = reached || entity.get() == constant.get();
            return VisitEntityGraphAction::Continue;
        });
        EXPECT_TRUE(reached) << utf8(String(root->getClassName()));
    }

    // A tracked graph follows a slot whose map is replaced: the new map comes
    // in, the old one goes.
    const EntityHolder<FresnelMap> fresnel = fresnelOver(constant);
    // The constant must be inside from the start, or its absence at the end would prove nothing.
    EntityGraphTracker tracker{EntityHolder<Entity>(fresnel)};
    EXPECT_TRUE(tracker.isInsideGraph(EntityHolder<Entity>(constant)));
    const EntityHolder<ConstantColorMap> replacement = ConstantColorMap::makeNew();
    // Only the map of the slot is exchanged; its colour and mapOn stay as they were, so the slot
    // is still switched off.
    MapTest::setSlotField(*fresnel, u"parallelMap", &ColorOrMap::map, EntityHolder<IMap>(replacement));
    // The tracker is brought up to date explicitly before it is asked about the changed graph.
    tracker.synchronize();
    EXPECT_TRUE(tracker.isInsideGraph(EntityHolder<Entity>(replacement)));
    // The local holder still keeps the old constant alive, so what is tested is that it left the
    // graph, not that it was destroyed.
    EXPECT_FALSE(tracker.isInsideGraph(EntityHolder<Entity>(constant)));
}

} // namespace
} // namespace Norix
