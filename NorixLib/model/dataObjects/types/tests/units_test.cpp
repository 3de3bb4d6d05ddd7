// Units and quantities: the unit tables, conversions between units, and
// the stored form of a quantity (writing, reading, refusals, inspection).

#include <cmath>

#include "NorixLib/io/EnumSerialization.h"
#include "NorixLib/io/tests/RecordingSerializer.h"
#include "NorixLib/model/dataObjects/types/Quantity.h"
#include "NorixLib/testing/BackEnds.h"
#include "TypesTestSupport.h"

using namespace Norix;
using NorixTest::RecordingSerializer;
using NorixTest::ReplayingDeserializer;
using NorixTest::Tokens;

namespace {

struct Row {
    const char* family;
    int32_t value;
    const char16_t* item; // null: the value is no item
    const char16_t* name;
    const char16_t* suffix;
    double factor;
};

std::u16string text(StringView view) { return std::u16string(view.data(), size_t(view.length())); }

TEST(UnitsTest, Tables) {
    // Every row of every family, in value order.
    const Row rows[] = {
        {"length", 0, nullptr, u"", u"", 1.0},
        {"length", 1, u"Meters", u"m", u"\u00a0m", 1.0},
        {"length", 2, u"Centimeters", u"cm", u"\u00a0cm", 0.01},
        {"length", 3, u"Millimeters", u"mm", u"\u00a0mm", 0.001},
        {"length", 4, u"Feet", u"ft", u"\u2032", 0.3048},
        {"length", 5, u"Inches", u"in", u"\u2033", 0.0254},
        {"angle", 0, u"Turns", u"turn", u"\u00a0turn", 1.0},
        {"angle", 1, u"Degrees", u"deg", u"\u00b0", 0.002777777777777778},
        {"angle", 2, u"Radians", u"rad", u"\u00a0rad", 0.15915494309189535},
        {"angle", 3, u"Gradians", u"grad", u"\u1d4d", 0.0025},
        {"radiance", 0, nullptr, u"", u"", 1.0},
        {"radiance", 1, u"WattsPerSteradianPerSquareMeter", u"W/(sr.m^2)", u"\u00a0W/(sr.m\u00b2)", 1.0},
        {"radiance", 2, u"WattsPerSteradianPerSquareFoot", u"W/(sr.ft^2)", u"\u00a0W/(sr.ft\u00b2)",
         10.763910416709722},
        {"time", 0, u"Milliseconds", u"ms", u"\u00a0ms", 1.0},
        {"time", 1, u"Seconds", u"s", u"\u00a0s", 1000.0},
        {"time", 2, u"Minutes", u"m", u"\u00a0min", 60000.0},
        {"time", 3, u"Hours", u"h", u"\u00a0h", 3600000.0},
        {"time", 4, u"Ticks", u"", u"", 1.0},
        {"frequency", 0, u"Megahertz", u"MHz", u"\u00a0MHz", 1.0},
        {"datasize", 0, u"Bytes", u"B", u"\u00a0B", 1.0},
        {"datasize", 1, u"Megabytes", u"MB", u"\u00a0MB", 1000000.0},
        {"datasize", 2, u"Gigabytes", u"GB", u"\u00a0GB", 1000000000.0},
    };
    auto look = [](const Row& row, auto unit) {
        using Unit = decltype(unit);
        const auto kind = typename Unit::Kind(row.value);
        EXPECT_EQ(text(Unit::getNameOf(kind)), row.name);
        EXPECT_EQ(text(Unit::getSuffixOf(kind)), row.suffix);
        EXPECT_EQ(Unit::getScaleFactorOf(kind), row.factor); // the nearest doubles, exactly
        const Detail::UnitRow& stored = Detail::unitRow(Unit::rows(), row.value);
        EXPECT_EQ(stored.item == nullptr, row.item == nullptr);
        if (stored.item != nullptr && row.item != nullptr) {
            EXPECT_EQ(std::u16string(stored.item), std::u16string(row.item));
        }
    };
    // No family has a row the table above lacks.
    EXPECT_EQ(LengthUnit::rows().size(), 6);
    EXPECT_EQ(AngleUnit::rows().size(), 4);
    EXPECT_EQ(RadianceUnit::rows().size(), 3);
    EXPECT_EQ(TimeUnit::rows().size(), 5);
    EXPECT_EQ(FrequencyUnit::rows().size(), 1);
    EXPECT_EQ(DataSizeUnit::rows().size(), 3);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.family) + " " + std::to_string(row.value));
        const std::string family = row.family;
        if (family == "length") look(row, LengthUnit{});
        if (family == "angle") look(row, AngleUnit{});
        if (family == "radiance") look(row, RadianceUnit{});
        if (family == "time") look(row, TimeUnit{});
        if (family == "frequency") look(row, FrequencyUnit{});
        if (family == "datasize") look(row, DataSizeUnit{});
    }
}

TEST(UnitsTest, AValueOutsideItsTableHasNoNameAndTheFactorOne) {
    for (const int32_t value : {-1, 6, 1000}) {
        const auto kind = LengthUnit::Kind(value);
        EXPECT_TRUE(LengthUnit::getNameOf(kind).isEmpty()) << value;
        EXPECT_TRUE(LengthUnit::getSuffixOf(kind).isEmpty()) << value;
        EXPECT_EQ(LengthUnit::getScaleFactorOf(kind), 1.0) << value;
    }
}

TEST(UnitsTest, ConversionsMultiplyThenDivide) {
    auto convert = [](double number, double from, double to) { return number * from / to; };
    EXPECT_DOUBLE_EQ(convert(2, LengthUnit::getScaleFactorOf(LengthUnit::Kind::Feet),
                             LengthUnit::getScaleFactorOf(LengthUnit::Kind::Meters)),
                     0.6096);
    EXPECT_DOUBLE_EQ(convert(90, AngleUnit::getScaleFactorOf(AngleUnit::Kind::Degrees),
                             AngleUnit::getScaleFactorOf(AngleUnit::Kind::Turns)),
                     0.25);
    EXPECT_NEAR(convert(180, AngleUnit::getScaleFactorOf(AngleUnit::Kind::Degrees),
                        AngleUnit::getScaleFactorOf(AngleUnit::Kind::Radians)),
                M_PI, 1e-12);
    EXPECT_DOUBLE_EQ(convert(1, LengthUnit::getScaleFactorOf(LengthUnit::Kind::Inches),
                             LengthUnit::getScaleFactorOf(LengthUnit::Kind::Millimeters)),
                     25.4);
}

Tokens written(Quantity quantity) {
    RecordingSerializer serializer;
    SerializationVisitor visitor(serializer);
    defineSerialization(visitor, quantity);
    return serializer.tokens;
}

Quantity read(Tokens tokens) {
    ReplayingDeserializer deserializer(std::move(tokens));
    SerializationVisitor visitor(deserializer);
    Quantity quantity = DataSizeUnit{DataSizeUnit::Kind::Gigabytes}; // replaced by what is read
    defineSerialization(visitor, quantity);
    EXPECT_TRUE(deserializer.finished());
    return quantity;
}

TEST(UnitsTest, QuantitiesStoreTheirFamilyAndUnitByName) {
    const Tokens noUnit{"enter quantity", "str Length", "exit quantity 0", "enter hasUnit", "bool 0", "exit hasUnit 0"};
    EXPECT_EQ(written(Quantity()), noUnit);
    const Quantity none = read(noUnit);
    ASSERT_TRUE(none.is<LengthUnit>());
    EXPECT_EQ(none.get<LengthUnit>().kind, LengthUnit::Kind::None);

    const Tokens metres{"enter quantity", "str Length", "exit quantity 0", "enter hasUnit", "bool 1",
                        "exit hasUnit 0", "enter unit",  "str Meters",      "exit unit 0"};
    EXPECT_EQ(written(LengthUnit{LengthUnit::Kind::Meters}), metres);

    // Turns is value 0 and an item: an angle always has a unit.
    const Tokens turns = written(AngleUnit{});
    EXPECT_EQ(turns[4], "bool 1");
    EXPECT_EQ(turns[7], "str Turns");
    const Quantity angle = read(turns);
    ASSERT_EQ(angle.getKind(), Quantity::Kind::Angle);
    EXPECT_EQ(angle.get<AngleUnit>().kind, AngleUnit::Kind::Turns);

    // Names are matched without regard to case.
    const Quantity size = read({"enter quantity", "str datasize", "exit quantity 0", "enter hasUnit", "bool 1",
                                "exit hasUnit 0", "enter unit", "str MEGABYTES", "exit unit 0"});
    ASSERT_TRUE(size.is<DataSizeUnit>());
    EXPECT_EQ(size.get<DataSizeUnit>().kind, DataSizeUnit::Kind::Megabytes);
}

// Every unit of every family, and each family without its unit where it
// has one, read back through the binary, XML and simple text back ends.
TEST(UnitsTest, EveryQuantityReadsBackThroughEveryBackEnd) {
    std::vector<Quantity> quantities;
    const auto every = [&](auto unit, int32_t count) {
        using Unit = decltype(unit);
        for (int32_t kind = 0; kind < count; ++kind) quantities.push_back(Unit(typename Unit::Kind(kind)));
    };
    every(LengthUnit{}, 6);
    every(AngleUnit{}, 4);
    every(RadianceUnit{}, 3);
    every(TimeUnit{}, 5);
    every(FrequencyUnit{}, 1);
    every(DataSizeUnit{}, 3);
    const auto same = [](Quantity a, const Quantity& b) {
        bool equal = a.getKind() == b.getKind();
        a.visit([&](const auto& unit) {
            using Unit = std::decay_t<decltype(unit)>;
            equal = equal && b.template is<Unit>() && b.template get<Unit>().kind == unit.kind;
        });
        return equal;
    };
    for (const NorixTest::BackEnd backEnd : NorixTest::kBackEnds) {
        for (const Quantity& quantity : quantities) {
            Quantity copy = quantity, back(TimeUnit{TimeUnit::Kind::Hours});
            NorixTest::roundTrip(
                backEnd,
                [&](ISerializer& s) {
                    SerializationVisitor visitor(s);
                    visitor.namedValue("q", copy);
                },
                [&](IDeserializer& d) {
                    SerializationVisitor visitor(d);
                    visitor.namedValue("q", back);
                });
            EXPECT_TRUE(same(quantity, back)) << NorixTest::backEndName(backEnd) << " " << int(quantity.getKind())
                                               << " " << written(quantity).size();
        }
    }
}

TEST(UnitsTest, UnknownNamesAreRefused) {
    EXPECT_THROW(read({"enter quantity", "str Volume", "exit quantity 0"}), Exception);
    EXPECT_THROW(read({"enter quantity", "str Time", "exit quantity 0", "enter hasUnit", "bool 1", "exit hasUnit 0",
                       "enter unit", "str Fortnights", "exit unit 0"}),
                 Exception);
}

// Records the shape a type inspector sees: groups, branches and enumerations.
class Inspector final : public IDeserializer, public ITypeInspector, public IEnumLoader {
public:
    Inspector() {
        contexts().attach<ITypeInspector>(this);
        contexts().attach<IEnumLoader>(this);
    }
    void enterGroup(const char* name) override { shape += NorixTest::nameOf(name) + "{"; }
    void enterBlock(const char* name) override { enterGroup(name); }
    int64_t enterList(const char*) override { return 0; }
    bool isEndOfGroup(const char*) override { return true; }
    void exitGroup(const char*, GroupType) override { shape += "}"; }
    bool deserializeBool() override { return false; }
    int64_t deserializeInt(int32_t) override { return 0; }
    uint64_t deserializeUInt(int32_t) override { return 0; }
    double deserializeFloat(int32_t) override { return 0; }
    void deserializeString(String&) override {}
    void enterOptional() override { shape += "("; }
    void leaveOptional() override { shape += ")"; }
    int64_t deserializeEnum(IDeserializer&, ArrayView<const GenericEnumItem> items, const EnumTypeInfo&) override {
        shape += std::to_string(items.size());
        return items[0].value;
    }
    std::string shape;
};

TEST(UnitsTest, AnInspectorSeesEveryAlternative) {
    Inspector inspector;
    SerializationVisitor visitor(static_cast<IDeserializer&>(inspector));
    Quantity quantity;
    defineSerialization(visitor, quantity);
    auto unit = [](int items) { return "(hasUnit{}()(unit{" + std::to_string(items) + "}))"; };
    EXPECT_EQ(inspector.shape, "quantity{6}" + unit(5) + unit(4) + unit(2) + unit(5) + unit(1) + unit(3));
}

} // namespace
