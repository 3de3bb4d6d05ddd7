/*
 * Holds one constant table per unit family and the functions that read them. An enumerator's value
 * is its row index, so the getters in the header reach name, suffix and factor through unitRow
 * without a search. Storage works by name instead: serializeUnitKind turns the rows that have an
 * item name into an enumeration table and passes it to the shared enum writer or reader. A new
 * unit therefore needs its enumerator and its row at the same position.
 */
#include "NorixLib/model/dataObjects/types/Units.h"

#include "NorixLib/common/EnumNames.h"
#include "NorixLib/io/EnumSerialization.h"

namespace Norix {

namespace {

using Detail::UnitRow;

// Rows by value. Suffixes are a no-break space and the name unless a
// symbol of its own follows the number (prime, double prime, degree sign).
constexpr UnitRow kLength[] = {
    {nullptr, u"", u"", 1.0},
    {u"Meters", u"m", u"\u00a0m", 1.0},
    {u"Centimeters", u"cm", u"\u00a0cm", 0.01},
    {u"Millimeters", u"mm", u"\u00a0mm", 0.001},
    {u"Feet", u"ft", u"\u2032", 0.3048},
    {u"Inches", u"in", u"\u2033", 0.0254},
};

// Factors are turns per unit: 90 degrees are 90 / 360 = 0.25 turn, and 0.25 / 0.0025 = 100
// gradians.
constexpr UnitRow kAngle[] = {
    {u"Turns", u"turn", u"\u00a0turn", 1.0},
    {u"Degrees", u"deg", u"\u00b0", 1.0 / 360.0},
    {u"Radians", u"rad", u"\u00a0rad", 0.15915494309189535}, // 1 / (2 pi)
    {u"Gradians", u"grad", u"\u1d4d", 0.0025},
};

constexpr UnitRow kRadiance[] = {
    {nullptr, u"", u"", 1.0},
    {u"WattsPerSteradianPerSquareMeter", u"W/(sr.m^2)", u"\u00a0W/(sr.m\u00b2)", 1.0},
    {u"WattsPerSteradianPerSquareFoot", u"W/(sr.ft^2)", u"\u00a0W/(sr.ft\u00b2)", 10.763910416709722}, // 1 / 0.3048^2
};

// Ticks has an item name and so can be stored, though it shows neither name nor suffix. Minutes
// have the short name "m", as metres do, so a short name identifies a unit only within its family.
constexpr UnitRow kTime[] = {
    {u"Milliseconds", u"ms", u"\u00a0ms", 1.0},
    {u"Seconds", u"s", u"\u00a0s", 1000.0},
    {u"Minutes", u"m", u"\u00a0min", 60000.0},
    {u"Hours", u"h", u"\u00a0h", 3600000.0},
    {u"Ticks", u"", u"", 1.0},
};

constexpr UnitRow kFrequency[] = {
    {u"Megahertz", u"MHz", u"\u00a0MHz", 1.0},
};

constexpr UnitRow kDataSize[] = {
    {u"Bytes", u"B", u"\u00a0B", 1.0},
    {u"Megabytes", u"MB", u"\u00a0MB", 1000000.0},
    {u"Gigabytes", u"GB", u"\u00a0GB", 1000000000.0},
};

// The item table of a family, for the enumeration writer and reader: at
// most six items, values that are no item left out.
struct Items {
    // Bounds the named rows of a family; the constructor does not check it, so enlarge this before
    // a table outgrows it.
    GenericEnumItem items[8];
    int32_t count = 0;
    explicit Items(ArrayView<const UnitRow> rows) {
        for (int32_t value = 0; value < rows.size(); ++value) {
            if (rows[value].item != nullptr) {
                // The item keeps the row index, not its place in this array: Meters lands in
                // items[0] but carries the value 1, its enumerator.
                items[count++] = GenericEnumItem{value, StringView(rows[value].item)};
            }
        }
    }
    // Points into this object, which must outlive the view.
    ArrayView<const GenericEnumItem> view() const noexcept { return {items, count}; }
};

} // namespace

ArrayView<const UnitRow> LengthUnit::rows() noexcept { return kLength; }
ArrayView<const UnitRow> AngleUnit::rows() noexcept { return kAngle; }
ArrayView<const UnitRow> RadianceUnit::rows() noexcept { return kRadiance; }
ArrayView<const UnitRow> TimeUnit::rows() noexcept { return kTime; }
ArrayView<const UnitRow> FrequencyUnit::rows() noexcept { return kFrequency; }
ArrayView<const UnitRow> DataSizeUnit::rows() noexcept { return kDataSize; }

const UnitRow& Detail::unitRow(ArrayView<const UnitRow> rows, int32_t value) noexcept {
    // Static because callers receive a reference to it.
    static constexpr UnitRow outside{nullptr, u"", u"", 1.0};
    return value >= 0 && value < rows.size() ? rows[value] : outside;
}

bool Detail::isUnitItem(ArrayView<const UnitRow> rows, int32_t value) noexcept {
    return value >= 0 && value < rows.size() && rows[value].item != nullptr;
}

void Detail::serializeUnitKind(SerializationVisitor& visitor, int32_t& value, ArrayView<const UnitRow> rows,
                               TypeIndex type) {
    const Items items(rows);
    const EnumTypeInfo info{type, 4, 0};
    if (visitor.isWriting()) {
        Detail::serializeEnum(*visitor.serializer(), value, items.view(), info);
    } else {
        // Assigned only after the read returns, so a name that throws leaves the caller's value as
        // it was.
        value = int32_t(Detail::deserializeEnum(*visitor.deserializer(), items.view(), info));
    }
}

} // namespace Norix
