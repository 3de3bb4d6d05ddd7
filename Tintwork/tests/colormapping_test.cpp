// The colour-mapping operator model and the operators: chain order, buckets
// against single colours, exclusions, ids, prepared values, caches and the
// neutral preparations of unusable camera and display values.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "LibraryEnvironment.h"
#include "NorixLib/model/EntityDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/io/DataObjectConverter.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"
#include "Tintwork/colorMappingOperators/ObsoleteColorMappingOperators.h"
#include "Tintwork/colorMappingOperators/DisplayPower.h"
#include "Tintwork/colorMappingOperators/ExposureOperators.h"
#include "Tintwork/colorMappingOperators/GradingOperators.h"
#include "Tintwork/colorMappingOperators/LutOperator.h"
#include "Tintwork/colorMappingOperators/ToneMappingOperators.h"
#include "Tintwork/colorMappingOperators/UniqueIdGenerator.h"

namespace {

using namespace Norix;
using Exclude = Flags<ColorMappingExclude>;

// Runs operators alone and in chains linked by setPredecessor. A test writes settings into an
// operator's data, prepares the last operator of the chain, which prepares the ones before it, and
// then maps or unmaps through that last operator. Written settings and new links reach the mapping
// at the next preparation only, so the order of write, link, prepare and map matters throughout.
// The remaining tests need no chain: they check ids, the layout of the virtual table, the
// registered types with their texts, and the power function behind the display conversion.
constexpr Exclude kNone{};
// Fourteen bits, one for each kind in the class table below. A new kind needs this mask and the
// 0x3fff in that table's loop widened together.
const Exclude kAll = Exclude::fromRaw(0x3fff);

// Keeps the concrete type, so that a test can reach members such as getMultiplier that the general
// pipeline holder does not offer.
template <class Op>
EntityHolder<Op> make() {
    return makeOperatorOf<Op>();
}

/// Writes a setting into the operator's data (read at its next preparation).
template <class T>
void set(const ColorMappingPipeline& op, const char16_t* key, const T& value) {
    // Integers and bools also count as arithmetic and would be stored as floats: set(op, key,
    // 4000) writes 4000.0f. A bool property therefore has to be written with DeclaredData::write
    // directly, as the LUT's "enabled" is.
    if constexpr (std::is_arithmetic_v<T>) {
        DeclaredData::write(*op->getData(), key, float(value)); // the settings' numbers are floats
    } else {
        DeclaredData::write(*op->getData(), key, value);
    }
}
/// The user's value of an overridable setting.
template <class T>
void setUserValue(const ColorMappingPipeline& op, const char16_t* key, const T& value) {
    set(op, key, Overridable<T>{value, value, false});
}

// Compares the fourth lane as well, so the expected colour has to state what the operator does to
// it.
void expectNear(const Rgb& actual, const Rgb& expected, float tolerance, const char* what = "") {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

// Adds its own value to every lane, and records the pixels it saw.
class RecordingOperator : public UnaryColorMappingOperator {
public:
    // Declares linear input and output and the Basic category, so a recorder can stand in a chain
    // like an ordinary exposure.
    explicit RecordingOperator(float add)
        : UnaryColorMappingOperator(ColorEncoding::Linear, ColorEncoding::Linear, OperatorCategory::Basic, false),
          m_add(add) {}
    StringView getClassName() const override { return u"Test.RecordingOperator"; }
    // An empty holder: a recorder cannot be duplicated through the entity interface.
    EntityHolder<Entity> makeNewInstance() const override { return {}; }
    // Doubling before adding makes the order visible. With adds of 1 and 10 the chain gives 4c +
    // 12; the other way round it would give 4c + 21. The lists grow without a lock, so mapping
    // with a recorder has to stay on one thread.
    Rgb mapImpl(const Rgb& c, Pixel pixel) const override {
        pixels.push_back(pixel);
        inputs.push_back(c);
        return Rgb{c.r * 2 + m_add, c.g * 2 + m_add, c.b * 2 + m_add, c.w * 2 + m_add};
    }
    // The exact inverse, (c - add) / 2. It ignores the exclusions, so a recorder is undone
    // whatever flags are passed.
    Rgb unmapImpl(const Rgb& c, Exclude) const override {
        return Rgb{(c.r - m_add) / 2, (c.g - m_add) / 2, (c.b - m_add) / 2, (c.w - m_add) / 2};
    }
    // Mutable because mapping is const. Both lists get one entry per call and stay in step.
    mutable std::vector<Pixel> pixels;
    mutable std::vector<Rgb> inputs;

protected:
    // Counts calls, which shows whether preparing the end of a chain reaches this operator.
    void prepareForApplicationImpl(const ColorMappingContext&) override { ++preparations; }

public:
    int preparations = 0;

private:
    float m_add;
};

// The recorder declares no settings of its own and uses the data type of its base class.
EntityHolder<RecordingOperator> record(float add) {
    return Entity::create<RecordingOperator>(&DeclaredData::makeData<UnaryColorMappingOperator::Data>, add);
}

TEST(ColorMappingChain, MapsFirstOperatorFirstAndUnmapsLastFirst) {
    auto a = record(1.0f);
    auto b = record(10.0f);
    b->setPredecessor(a);
    // Preparation is asked of the last operator only; the count below shows that it went on to the
    // first.
    b->prepareForApplication({});
    EXPECT_EQ(a->preparations, 1);
    const Rgb c{1, 2, 3, 1};
    // B(A(c)) = 2 (2c + 1) + 10.
    EXPECT_EQ(b->map(c, {}), (Rgb{16, 20, 24, 16}));
    // Red worked back: (16 - 10) / 2 = 3 through b, then (3 - 1) / 2 = 1 through a.
    EXPECT_EQ(b->unmap(Rgb{16, 20, 24, 16}, kNone), c);
    // A chain of one is its own operator.
    EXPECT_EQ(a->map(c, {}), a->mapImpl(c, {}));
}

TEST(ColorMappingChain, MappingFollowsThePreparedLinkUnmappingTheCurrentOne) {
    auto a = record(1.0f);
    auto b = record(0.0f);
    // Prepared before the link is set, so the preparation knows of no predecessor.
    b->prepareForApplication({});
    b->setPredecessor(a);
    // Only b runs: 2 * 1 + 0 = 2. Going through a as well would have given 2 * 3 = 6.
    EXPECT_EQ(b->map(Rgb{1, 1, 1, 1}, {}), (Rgb{2, 2, 2, 2}));
    // Unmapping does follow the new link: 6 / 2 = 3 through b, then (3 - 1) / 2 = 1 through a.
    // After a change of links a chain has to be prepared again before both directions agree.
    EXPECT_EQ(b->unmap(Rgb{6, 6, 6, 6}, kNone), (Rgb{1, 1, 1, 1}));
}

TEST(ColorMappingChain, BucketsClampBeforeEveryOperatorAndHonourTheStep) {
    auto a = record(-5.0f);
    auto b = record(0.0f);
    b->setPredecessor(a);
    b->prepareForApplication({});
    std::vector<Rgb> pixels(4, Rgb{-1, 0.5f, 2, 1});
    const BitmapView<Rgb> view{pixels.data(), 2, 2, 2};
    // From 10 to 14 and from 20 to 24 in steps of 2 gives two columns and two rows, which is the
    // size of the view: one view element per step, not one per frame pixel.
    b->map(Bucket{{10, 20}, {14, 24}}, Pixel{2, 2}, view);
    ASSERT_EQ(a->inputs.size(), 4u);
    // Red came in as -1 and was clamped to 0 before a saw it; 2 is not cut, since only negative
    // values are.
    EXPECT_EQ(a->inputs[0], (Rgb{0, 0.5f, 2, 1}));
    // Operators get the position in the frame, (12, 22), and not the index (1, 1) in the view. The
    // vignette depends on that.
    EXPECT_EQ(a->pixels[3], (Pixel{12, 22}));
    // A's output (0 - 5 = -5 in red) is clamped again before B.
    EXPECT_EQ(b->inputs[0].r, 0.0f);
    // The lanes leave a as -5, -4, -1 and -3, all negative, so b receives zeros and doubles them
    // to zero.
    EXPECT_EQ(pixels[3], (Rgb{0, 0, 0, 0}));
    // The single-colour path passes negative values on.
    a->inputs.clear();
    b->map(Rgb{-1, 0.5f, 2, 1}, {});
    EXPECT_EQ(a->inputs[0].r, -1.0f);
    // Empty buckets leave the view untouched.
    std::vector<Rgb> untouched(4, Rgb{7, 7, 7, 7});
    // The first bucket has no width. The second has its end above its start, a negative height,
    // and has to count as empty too.
    b->map(Bucket{{5, 5}, {5, 9}}, Pixel{1, 1}, BitmapView<Rgb>{untouched.data(), 2, 2, 2});
    b->map(Bucket{{5, 9}, {9, 5}}, Pixel{1, 1}, BitmapView<Rgb>{untouched.data(), 2, 2, 2});
    EXPECT_EQ(untouched[0], (Rgb{7, 7, 7, 7}));
    // So do steps that would never leave the bucket.
    for (const Pixel step : {Pixel{0, 1}, Pixel{1, 0}, Pixel{-1, 1}}) {
        // A step of 0 would stay on the same pixel for ever and a negative one would walk away
        // from the end, so these calls return without writing.
        b->map(Bucket{{0, 0}, {2, 2}}, step, BitmapView<Rgb>{untouched.data(), 2, 2, 2});
    }
    EXPECT_EQ(untouched[0], (Rgb{7, 7, 7, 7}));
}

// Input is kept at 0 or above because buckets clamp and single colours do not. Within that range
// both ways have to agree bit for bit, so a change to the arithmetic of one needs the same change
// in the other.
TEST(ColorMappingChain, BucketsEqualSingleColoursForNonNegativeInput) {
    auto exposure = make<SimpleExposureOperator>();
    setUserValue(exposure, u"simpleExposure", 1.3f);
    auto balance = make<WhiteBalanceOperator>();
    set(balance, u"colorTemperature", 4000);
    // The chain runs exposure, white balance, vignette, then the sRGB encoding; each link names
    // the operator that comes before.
    balance->setPredecessor(exposure);
    auto vignette = make<VignetteOperator>();
    setUserValue(vignette, u"intensity", 0.7f);
    vignette->setPredecessor(balance);
    auto encode = make<LinearToSrgbOperator>();
    encode->setPredecessor(vignette);
    ColorMappingContext context;
    // The frame has the size of the bucket, so the vignette covers all of it and its falloff
    // varies over the pixels compared.
    context.frameSize[0] = 8;
    context.frameSize[1] = 8;
    encode->prepareForApplication(context);
    std::vector<Rgb> pixels;
    for (int i = 0; i < 64; ++i) {
        // Red reaches 0.63 and blue 1.26, so values above 1 are covered as well.
        pixels.push_back(Rgb{0.01f * i, 0.5f, 0.02f * i, 1});
    }
    std::vector<Rgb> mapped = pixels;
    encode->map(Bucket{{0, 0}, {8, 8}}, Pixel{1, 1}, BitmapView<Rgb>{mapped.data(), 8, 8, 8});
    for (int i = 0; i < 64; ++i) {
        // Index i lies at column i % 8 and row i / 8, matching the view's row length of 8. The
        // vignette needs the same position in both calls.
        const Rgb single = encode->map(pixels[i], Pixel{i % 8, i / 8});
        EXPECT_EQ(mapped[i], single) << i;
    }
}

TEST(ColorMappingChain, ExcludingEveryKindUndoesNothing) {
    // The positions in this list matter: the settings below are written by index, and each
    // operator is linked to the one before it.
    std::vector<ColorMappingPipeline> chain = {
        makeOperator<SimpleExposureOperator>(), makeOperator<PhotographicExposureOperator>(),
        makeOperator<WhiteBalanceOperator>(),   makeOperator<TintOperator>(),
        makeOperator<GreenMagentaTintOperator>(), makeOperator<FilmicOperator>(),
        makeOperator<AdvancedFilmicOperator>(), makeOperator<ReinhardOperator>(),
        makeOperator<AcesOtOperator>(),         makeOperator<ToneCurveOperator>(),
        makeOperator<ContrastOperator>(),       makeOperator<SaturationOperator>(),
        makeOperator<CurvesOperator>(),         makeOperator<VignetteOperator>(),
        makeOperator<IdentityOperator>(),       makeOperator<LinearToSrgbOperator>(),
        makeOperator<SrgbToLinearOperator>()};
    // Indices 0, 7 and 10 are the simple exposure, the highlight compression and the contrast.
    // They are moved off neutral so that undoing the chain has something to change.
    setUserValue(chain[0], u"simpleExposure", 2.0f);
    set(chain[7], u"highlightCompression", 3.0f);
    set(chain[10], u"contrast", 2.0f);
    for (size_t i = 1; i < chain.size(); ++i) {
        chain[i]->setPredecessor(chain[i - 1]);
    }
    chain.back()->prepareForApplication({});
    const Rgb c{0.3f, 0.6f, 0.2f, 1};
    // With every kind excluded the colour has to come back bit for bit, so an excluded operator is
    // passed over and not computed with neutral values.
    EXPECT_EQ(chain.back()->unmap(c, kAll), c);
    // Shows that the check above is not empty: without exclusions the same chain does change the
    // colour.
    EXPECT_NE(chain.back()->unmap(c, kNone), c);
}

TEST(ColorMappingChain, IdentityReportsItsPredecessorsEncoding) {
    auto identity = make<IdentityOperator>();
    // Without a predecessor there is nothing to pass on, and linear is the answer.
    EXPECT_EQ(identity->getOutputEncoding(), ColorEncoding::Linear);
    identity->setPredecessor(makeOperator<LinearToSrgbOperator>());
    EXPECT_EQ(identity->getOutputEncoding(), ColorEncoding::Srgb);
    EXPECT_EQ(make<CurvesOperator>()->getInputEncoding(), ColorEncoding::Srgb);
    // Category and encodings can be read without any preparation.
    EXPECT_EQ(make<AcesOtOperator>()->getCategory(), OperatorCategory::FinalLook);
}

// Every operator class: its encodings, its menu group and the one exclusion
// bit that leaves its inverse out (none for the identity and the vignette).
// Each is set up so that its inverse moves the test colour.
TEST(ColorMappingChain, EachClassHasItsEncodingsCategoryAndExclusionBit) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tintwork_colormapping_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path cube = folder / "curve.cube";
    // The middle entry is 0.25 where an unchanged curve would have 0.5, so undoing this LUT moves
    // the test colour. The temporary stream closes at the end of the statement, before the
    // operator reads the file.
    std::ofstream(cube, std::ios::binary) << "LUT_1D_SIZE 3\n0 0 0\n0.25 0.25 0.25\n1 1 1\n";

    using E = ColorEncoding;
    using C = OperatorCategory;
    struct Row {
        const char* name;
        ColorMappingPipeline op;
        E input, output;
        C category;
        // 0 stands for a class that unmapping leaves alone even when nothing is excluded.
        uint32_t bit;
    };
    Curves curves(4);
    const Vector2 points[] = {{0, 0}, {0.5f, 0.75f}, {1, 1}};
    // Only the first curve is bent, through (0.5, 0.75); that is enough for the inverse to differ
    // from its input.
    curves.curves[0] = Curve(ArrayView<const Vector2>(points, 3));
    // The settings after the table address rows by index, so a row that is added or moved shifts
    // those numbers. The vector is const, but the operators behind its holders can still be
    // changed.
    const std::vector<Row> rows = {
        {"AcesOt", makeOperator<AcesOtOperator>(), E::Linear, E::Linear, C::FinalLook, 0x2000},
        {"AdvancedFilmic", makeOperator<AdvancedFilmicOperator>(), E::Linear, E::Linear, C::CurveControl, 0x800},
        {"Contrast", makeOperator<ContrastOperator>(), E::Linear, E::Linear, C::Basic, 0x40},
        {"Curves", makeOperator<CurvesOperator>(), E::Srgb, E::Srgb, C::CurveControl, 0x400},
        {"Filmic", makeOperator<FilmicOperator>(), E::Linear, E::Linear, C::CurveControl, 0x20},
        {"GreenMagentaTint", makeOperator<GreenMagentaTintOperator>(), E::Linear, E::Linear, C::Basic, 0x4},
        {"Identity", makeOperator<IdentityOperator>(), E::Any, E::Linear, C::Hidden, 0},
        {"LinearToSrgb", makeOperator<LinearToSrgbOperator>(), E::Linear, E::Srgb, C::Hidden, 0x200},
        {"Lut", makeOperator<LutOperator>(), E::Linear, E::Linear, C::FinalLook, 0x80},
        {"Obsolete",
         ColorMappingPipeline(Entity::create<ObsoleteUnaryColorMappingOperator>(
             &DeclaredData::makeData<UnaryColorMappingOperator::Data>, String(u"Pellam.Legacy"))),
         E::Any, E::Any, C::Hidden, 0},
        {"PhotographicExposure", makeOperator<PhotographicExposureOperator>(), E::Linear, E::Linear, C::Basic, 0x1},
        {"Reinhard", makeOperator<ReinhardOperator>(), E::Linear, E::Linear, C::HighlightControl, 0x10},
        {"Saturation", makeOperator<SaturationOperator>(), E::Linear, E::Linear, C::Basic, 0x8},
        {"SimpleExposure", makeOperator<SimpleExposureOperator>(), E::Linear, E::Linear, C::Basic, 0x1},
        {"SrgbToLinear", makeOperator<SrgbToLinearOperator>(), E::Srgb, E::Linear, C::Hidden, 0x200},
        {"Tint", makeOperator<TintOperator>(), E::Linear, E::Linear, C::Basic, 0x100},
        {"ToneCurve", makeOperator<ToneCurveOperator>(), E::Linear, E::Linear, C::CurveControl, 0x1000},
        {"Vignette", makeOperator<VignetteOperator>(), E::Linear, E::Linear, C::Basic, 0},
        {"WhiteBalance", makeOperator<WhiteBalanceOperator>(), E::Linear, E::Linear, C::Basic, 0x2},
    };
    set(rows[1].op, u"toeStrength", 0.5f);
    set(rows[2].op, u"contrast", 2.0f);
    set(rows[3].op, u"curve", curves);
    set(rows[4].op, u"highlightCompression", 0.5f);
    set(rows[5].op, u"greenMagentaTint", 0.5f);
    // Written directly as a bool, because set would convert it to a float.
    DeclaredData::write(*rows[8].op->getData(), u"enabled", true);
    set(rows[8].op, u"path", Io::Path(String::fromUtf8(cube.string().c_str(), '?')));
    set(rows[11].op, u"highlightCompression", 3.0f);
    set(rows[12].op, u"saturation", 0.5f);
    // Exposure, tint and vignette intensity are overridable, so their user value is written; the
    // other settings are plain values.
    setUserValue(rows[13].op, u"simpleExposure", 1.0f);
    setUserValue(rows[15].op, u"tint", Rgb{0.5f, 0.8f, 1, 1});
    set(rows[16].op, u"highlights", 0.5f);
    setUserValue(rows[17].op, u"intensity", 0.7f);
    set(rows[18].op, u"colorTemperature", 4000);

    const Rgb c{0.3f, 0.6f, 0.2f, 1};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UnaryColorMappingOperator* unary = asUnary(row.op);
        // Gives the unary operator behind the general holder, which has the input encoding and the
        // category. The assertion comes first because the next lines use the pointer.
        ASSERT_NE(unary, nullptr);
        EXPECT_EQ(unary->getInputEncoding(), row.input);
        EXPECT_EQ(row.op->getOutputEncoding(), row.output);
        EXPECT_EQ(unary->getCategory(), row.category);
        if (row.name == std::string("Obsolete")) {
            continue; // never prepared nor applied
        }
        row.op->prepareForApplication({});
        if (row.bit == 0) {
            // The vignette is set to 0.7 and darkens when mapping, yet its inverse returns the
            // colour as it is: it is never undone.
            EXPECT_EQ(row.op->unmap(c, kNone), c);
            continue;
        }
        // Two checks fix the bit. Excluding it alone switches the inverse off; excluding all
        // others leaves it on. For the contrast, 0x40, the second mask is 0x3fbf. A class that
        // listened to a wrong or second bit would fail one of them.
        EXPECT_EQ(row.op->unmap(c, Exclude::fromRaw(row.bit)), c);
        EXPECT_NE(row.op->unmap(c, Exclude::fromRaw(0x3fffu & ~row.bit)), c);
    }
    std::filesystem::remove_all(folder);
}

/// The virtual-table slot of a virtual member function (the Itanium C++ ABI
/// stores 1 + the slot's byte offset in a pointer to one).
template <class F>
std::ptrdiff_t slotOf(F function) {
    // A pointer to a member function takes two words here: the function word and the adjustment of
    // the object pointer. The static_assert below catches a platform where the sizes differ.
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    static_assert(sizeof(F) == sizeof(Representation));
    Representation r;
    // Copying the bytes is the defined way to look at them; reading through a cast pointer would
    // break the aliasing rules.
    std::memcpy(&r, &function, sizeof r);
    // An odd word marks a virtual function in this form, as on x86-64. A non-virtual one would
    // hold its address, and the slot computed from it would mean nothing.
    EXPECT_EQ(r.pointer & 1u, 1u) << "not a virtual function";
    // With pointers of 8 bytes a word of 17 is byte offset 16, which is slot 2.
    return std::ptrdiff_t((r.pointer - 1) / sizeof(void*));
}

// Reaches the protected slots.
struct SlotNames : UnaryColorMappingOperator {
    // Access to a protected member through a pointer to member is granted only when it is named
    // through the derived class, hence SlotNames:: and not the base.
    static auto prepareImpl() { return &SlotNames::prepareForApplicationImpl; }
    static auto overridesImpl() { return &SlotNames::applyOverridesImpl; }
};

// The order in which the virtual functions are declared is part of what callers rely on. Adding,
// removing or moving one in the interface or the unary class shifts later slots and fails here.
TEST(ColorMappingChain, VirtualSlotsFollowTheEntitysInTheirOrder) {
    using I = IColorMappingOperator;
    using U = UnaryColorMappingOperator;
    // Slots are counted from the later of these two functions, whichever order Entity declares
    // them in. A virtual function added to Entity after both would shift the expected numbers.
    const std::ptrdiff_t entityLast =
        std::max(slotOf(&Entity::saveExternalData), slotOf(&Entity::loadExternalData));
    // The casts choose between the overloads of map. The list is in the expected order: the bucket
    // form comes before the single colour, and the unary class's functions come after the
    // interface's.
    const std::vector<std::ptrdiff_t> slots = {
        slotOf(static_cast<void (I::*)(const Bucket&, Pixel, BitmapView<Rgb>) const>(&I::map)),
        slotOf(static_cast<Rgb (I::*)(const Rgb&, Pixel) const>(&I::map)),
        slotOf(&I::unmap),
        slotOf(&I::update),
        slotOf(&I::prepareForApplication),
        slotOf(&I::applyOverrides),
        slotOf(&I::getOutputEncoding),
        slotOf(&U::mapImpl),
        slotOf(&U::unmapImpl),
        slotOf(SlotNames::prepareImpl()),
        slotOf(SlotNames::overridesImpl())};
    for (size_t i = 0; i < slots.size(); ++i) {
        // The slots have to follow each other without a gap, starting right after the entity's
        // last one.
        EXPECT_EQ(slots[i], entityLast + 1 + std::ptrdiff_t(i)) << "operation " << i;
    }
    // The interface adds operations only: the unary class's members follow
    // the entity's directly.
    EXPECT_EQ(sizeof(I), sizeof(Entity));
}

// If each operator released its predecessor from within its own destructor, 200000 links would
// nest 200000 calls and could run out of stack.
TEST(ColorMappingChain, ReleasesLongChainsWithoutRecursion) {
    ColorMappingPipeline last;
    for (int i = 0; i < 200000; ++i) {
        auto next = makeOperator<IdentityOperator>();
        // Moving the holder leaves each link with a single owner, so letting go of the last
        // operator below releases the entire chain at once.
        next->setPredecessor(std::move(last));
        last = std::move(next);
    }
    last.reset();
    // Getting here without a crash is the result; there is nothing else to compare.
    SUCCEED();
}

TEST(UniqueIds, FollowThePcgSequenceOfTheNewState) {
    UniqueIdGenerator generator(1001, 1);
    // The ids are signed 32-bit numbers, so negative ones are ordinary. The three values are fixed
    // by the two constructor arguments, and a change to the generator's arithmetic shows up here.
    EXPECT_EQ(generator.getNext(), -234762420);
    EXPECT_EQ(generator.getNext(), 285937388);
    EXPECT_EQ(generator.getNext(), -1898011929);
}

TEST(UniqueIds, StartOneSecondPastTheSecondsSince1970) {
    // The instance a process made at 1700000000 s draws these, whatever
    // else runs in that second.
    UniqueIdGenerator generator(UniqueIdGenerator::initialState(1700000000), 1);
    EXPECT_EQ(generator.getNext(), -1427271308);
    EXPECT_EQ(generator.getNext(), -317943376);
    EXPECT_EQ(generator.getNext(), 1354825649);
    // Operators made one after the other draw different ids.
    EXPECT_NE(make<IdentityOperator>()->getId(), make<IdentityOperator>()->getId());
}

TEST(ExposureOperators, ScaleByStopsAndCameraValues) {
    auto simple = make<SimpleExposureOperator>();
    setUserValue(simple, u"simpleExposure", 1.0f);
    simple->prepareForApplication({});
    // One stop doubles: 2^1 = 2, applied to the fourth lane as well.
    EXPECT_EQ(simple->map(Rgb{1, 2, 3, 4}, {}), (Rgb{2, 4, 6, 8}));
    EXPECT_EQ(simple->unmap(Rgb{2, 4, 6, 8}, kNone), (Rgb{1, 2, 3, 4}));
    EXPECT_EQ(simple->unmap(Rgb{2, 4, 6, 8}, ColorMappingExclude::Exposure), (Rgb{2, 4, 6, 8}));
    set(simple, u"simpleExposure", Overridable<float>{1, 2, true});
    // The value just written has its override switched on, so 2 counts and not the user's 1: 2^2 =
    // 4 once prepared.
    simple->prepareForApplication({});
    EXPECT_EQ(simple->getMultiplier(), 4.0f);
    ColorMappingContext disabled;
    disabled.enabled = false;
    simple->prepareForApplication(disabled);
    // A disabled context turns the operator into a pass-through, although the override is still
    // set.
    EXPECT_EQ(simple->map(Rgb{1, 2, 3, 4}, {}), (Rgb{1, 2, 3, 4}));

    auto camera = make<PhotographicExposureOperator>();
    camera->prepareForApplication({});
    // With the default camera this is 44395 / 998400, about 0.0445.
    EXPECT_NEAR(camera->getMultiplier(), 683.0f * 0.65f * 100.0f / (78.0f * 256.0f * 50.0f), 1e-7f);
    EXPECT_NEAR(camera->getMultiplier(), 0.04446f, 1e-5f);
}

// Zeros would divide by zero and NaN or infinity would spread over the whole image, so such
// cameras leave the exposure at 1. The f-number -2 needs its own refusal, as its square is an
// ordinary 4.
TEST(ExposureOperators, UnusableCameraValuesPrepareTheNeutralMultiplier) {
    struct Case {
        float fNumber, iso, shutter;
    };
    for (const Case& c : {Case{0, 100, 50}, Case{-2, 100, 50}, Case{16, 100, 0}, Case{16, 100, -1},
                          Case{NAN, 100, 50}, Case{16, INFINITY, 50}}) {
        auto camera = make<PhotographicExposureOperator>();
        ColorMappingContext context;
        context.fNumber = c.fNumber;
        context.iso = c.iso;
        context.shutterSpeed = c.shutter;
        camera->prepareForApplication(context);
        EXPECT_EQ(camera->getMultiplier(), 1.0f) << c.fNumber << " " << c.iso << " " << c.shutter;
    }
}

TEST(ExposureOperators, WhiteBalanceAndTints) {
    auto balance = make<WhiteBalanceOperator>();
    balance->prepareForApplication({});
    // The default temperature is neutral only up to rounding, hence a tolerance and no exact
    // comparison.
    expectNear(balance->map(Rgb{0.5f, 0.5f, 0.5f, 1}, {}), Rgb{0.5f, 0.5f, 0.5f, 1}, 1e-4f, "6500 K");
    set(balance, u"colorTemperature", 3000);
    balance->prepareForApplication({});
    const Rgb warm = balance->map(Rgb{1, 1, 1, 1}, {});
    EXPECT_LT(warm.r, warm.b); // a low temperature balances towards blue
    expectNear(balance->unmap(warm, kNone), Rgb{1, 1, 1, 1}, 1e-5f, "white balance undone");

    auto tint = make<TintOperator>();
    setUserValue(tint, u"tint", Rgb{0.5f, 0, 2, 1});
    tint->prepareForApplication({});
    EXPECT_EQ(tint->map(Rgb{1, 1, 1, 1}, {}), (Rgb{0.5f, 0, 2, 1}));
    // Unmapping divides lane by lane: 0.5 / 0.5 = 1 and 2 / 2 = 1. Green was multiplied by 0 and
    // cannot be recovered, so it becomes 0 whatever comes in, here 3. The fourth lane comes back
    // as 0.
    EXPECT_EQ(tint->unmap(Rgb{0.5f, 3, 2, 1}, kNone), (Rgb{1, 0, 1, 0}));

    auto greenMagenta = make<GreenMagentaTintOperator>();
    set(greenMagenta, u"greenMagentaTint", 0.00005f);
    greenMagenta->prepareForApplication({});
    const Rgb c{0.3f, -0.4f, 0.7f, 1};
    // So small a tint is skipped altogether, which the exact result shows, including the negative
    // green that is neither clamped nor raised to a power.
    EXPECT_EQ(greenMagenta->map(c, {}), c);
    set(greenMagenta, u"greenMagentaTint", -1);
    greenMagenta->prepareForApplication({});
    const Rgb magenta = greenMagenta->map(Rgb{0.25f, 0.25f, -0.25f, 1}, {});
    // At -1 red and blue get the exponent 2^-0.5 and green 2^0.5. Below 1 a smaller exponent
    // brightens, so red becomes about 0.375 and green about 0.141, which looks magenta.
    EXPECT_NEAR(magenta.r, std::pow(0.25f, 0.707106769f), 1e-6f);
    EXPECT_NEAR(magenta.g, std::pow(0.25f, 1.41421354f), 1e-6f);
    // The power works on the magnitude and keeps the sign, so a negative lane survives the way
    // there and back.
    EXPECT_LT(magenta.b, 0.0f);
    expectNear(greenMagenta->unmap(magenta, kNone), Rgb{0.25f, 0.25f, -0.25f, 1}, 1e-5f, "tint undone");
}

TEST(ToneMappingOperators, ReinhardFilmicAndAces) {
    auto reinhard = make<ReinhardOperator>();
    reinhard->prepareForApplication({});
    // At the default setting 1 maps to 1.
    EXPECT_EQ(reinhard->map(Rgb{1, 1, 1, 1}, {}).r, 1.0f);
    set(reinhard, u"highlightCompression", 2);
    reinhard->prepareForApplication({});
    // The extended Reinhard curve x (1 + x / c^2) / (1 + x) gives (1 + 1 / 4) / 2 = 0.625 for x =
    // 1 and c = 2.
    EXPECT_FLOAT_EQ(reinhard->map(Rgb{1, 1, 1, 1}, {}).r, 0.625f);
    EXPECT_NEAR(reinhard->unmap(Rgb{0.625f, 0.625f, 0.625f, 0.625f}, kNone).r, 1.0f, 1e-5f);

    auto filmic = make<FilmicOperator>();
    filmic->prepareForApplication({});
    const Rgb c{0.2f, 0.7f, 3.0f, 1};
    // Default settings return the colour bit for bit in both directions, so a neutral operator
    // adds no rounding.
    EXPECT_EQ(filmic->map(c, {}), c);
    EXPECT_EQ(filmic->unmap(c, kNone), c);
    set(filmic, u"highlightCompression", 0.8f);
    set(filmic, u"richShadows", 0.3f);
    filmic->prepareForApplication({});
    const Rgb mapped = filmic->map(c, {});
    // Blue was 3 and has to come out lower: this is the compression of highlights.
    EXPECT_LT(mapped.b, c.b);
    expectNear(filmic->unmap(mapped, kNone), c, 1e-3f, "filmic undone");
    const Rgb dark{0.0f, 0.5f, 0.5f, 1};
    // A zero in one lane makes the inverse give the entire colour back unchanged, the two lanes of
    // 0.5 included.
    EXPECT_EQ(filmic->unmap(dark, kNone), dark);

    auto aces = make<AcesOtOperator>();
    const Rgb bright{40, 3, 0.5f, 1};
    const Rgb full = aces->map(bright, {}); // unprepared: the full transform
    // Even an input of 40 ends at 1 or below.
    EXPECT_LE(std::max({full.r, full.g, full.b}), 1.0f);
    // The inverse is close but not exact, hence 2e-3, wider than for the other operators in this
    // test. The fourth lane goes in and comes out as 0.
    expectNear(aces->unmap(aces->map(Rgb{0.2f, 0.2f, 0.2f, 0}, {}), kNone), Rgb{0.2f, 0.2f, 0.2f, 0}, 2e-3f, "aces");
    set(aces, u"opacity", 0);
    aces->prepareForApplication({});
    // At opacity 0 the result is the input itself, values above 1 included.
    EXPECT_EQ(aces->map(bright, {}), bright);
}

TEST(ToneMappingOperators, AdvancedFilmicAndToneCurve) {
    auto advanced = make<AdvancedFilmicOperator>();
    advanced->prepareForApplication({});
    // The curve can be read after the preparation; for the default settings x0 is 0.5 * 0.5^2.2,
    // about 0.109.
    EXPECT_NEAR(advanced->getCurve().x0, 0.5f * std::pow(0.5f, 2.2f), 1e-6f);
    const Rgb c{0.05f, 0.4f, 0.9f, 1};
    const Rgb mapped = advanced->map(c, {});
    // Mapping sets the fourth lane to 0, which is why the colour expected from the way back has 0
    // there and not 1.
    EXPECT_EQ(mapped.w, 0.0f);
    expectNear(advanced->unmap(mapped, kNone), Rgb{c.r, c.g, c.b, 0}, 1e-4f, "advanced filmic undone");
    ColorMappingContext disabled;
    disabled.enabled = false;
    advanced->prepareForApplication(disabled);
    // When disabled, the colour passes whole and keeps its fourth lane of 1.
    EXPECT_EQ(advanced->map(c, {}), c);

    auto curve = make<ToneCurveOperator>();
    set(curve, u"highlights", 0.5f);
    set(curve, u"shadows", 0.5f);
    curve->prepareForApplication({});
    const Rgb shaped = curve->map(Rgb{0.1f, 0.5f, 0.9f, 0}, {});
    // A positive shadows setting lifts the dark end.
    EXPECT_GT(shaped.r, 0.1f);
    // The inverse leaves the fourth lane as it finds it. The tolerance of 0.02 allows for an
    // approximate inverse.
    expectNear(curve->unmap(shaped, kNone), Rgb{0.1f, 0.5f, 0.9f, shaped.w}, 0.02f, "tone curve undone");
    // Excluded, the operator returns its input bit for bit.
    EXPECT_EQ(curve->unmap(shaped, ColorMappingExclude::ToneCurve), shaped);
}

TEST(GradingOperators, ContrastKeepsEndsAndCachesWithinTolerance) {
    auto contrast = make<ContrastOperator>();
    contrast->prepareForApplication({});
    // Neutral contrast still clamps the negative lane to 0, and leaves the others exact, 2
    // included.
    EXPECT_EQ(contrast->map(Rgb{-0.5f, 0.3f, 2, 1}, {}), (Rgb{0, 0.3f, 2, 1}));
    set(contrast, u"contrast", 1.00005f);
    contrast->prepareForApplication({});
    // The curve is rebuilt only when the setting has moved far enough from the one it was built
    // for. A change of 0.00005 keeps the first curve and one of 0.0002 makes a second, so the
    // tolerance lies between the two.
    EXPECT_EQ(contrast->getPreparationCount(), 1);
    set(contrast, u"contrast", 1.0002f);
    contrast->prepareForApplication({});
    EXPECT_EQ(contrast->getPreparationCount(), 2);
    // One value on each side of the neutral 1, so that narrowing and spreading are both undone.
    for (float a : {0.5f, 2.0f}) {
        set(contrast, u"contrast", a);
        contrast->prepareForApplication({});
        // The fourth lane is mapped like the others, so 0.2 there serves as a test value below the
        // pivot.
        const Rgb ends = contrast->map(Rgb{0, 1, 0.5f, 0.2f}, {});
        // Black and white have to stay exactly where they are for either contrast.
        EXPECT_EQ(ends.r, 0.0f);
        EXPECT_EQ(ends.g, 1.0f);
        const Rgb back = contrast->unmap(ends, kNone);
        EXPECT_NEAR(back.b, 0.5f, 1e-3f) << a;
        EXPECT_NEAR(back.w, 0.2f, 1e-3f) << a;
        // More contrast darkens what lies below the pivot and brightens above.
        EXPECT_EQ(ends.w < 0.2f, a > 1.0f) << a;
    }
}

TEST(GradingOperators, CurvesStoredUnderTheirEarlierNameAreRead) {
    using namespace DataObjects;
    const SharedPtr<ObjectDefinition> current = CurvesOperator::Data::getDefinition();
    const SharedPtr<PropertyDefinition> curve = current->getLayout().lookupProperty(u"curve");
    ASSERT_TRUE(curve);
    // The older definition has the same type name but calls the property curveData, as earlier
    // stored data does. Taking the property type from the current definition makes the name the
    // only difference.
    const SharedPtr<ObjectDefinition> older =
        NorixTest::makeObjectType(current->getName(), {{String(u"curveData"), curve->getType()}});
    GenericObject stored = GenericObject::construct(older);
    stored.setValue<Curves>(Curves(2), stored.parseUnsafe(u"curveData"));
    // The stored object has this one property only. The policy lets the current type's remaining
    // properties stay without a stored value instead of refusing the conversion.
    const Expected<GenericObject, String> read =
        DataObjectConverter(DataObjectConverter::Policy::AcceptUnfilledTargetValues).convertDataObject(stored, current);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getValue<Curves>(read->parseUnsafe(u"curve")), Curves(2));
}

TEST(GradingOperators, SaturationVignetteAndDisplayPowers) {
    auto saturation = make<SaturationOperator>();
    set(saturation, u"saturation", -1);
    saturation->prepareForApplication({});
    // A saturation of -1 takes all colour away and the three lanes come out alike.
    const Rgb grey = saturation->map(Rgb{0.8f, 0.2f, 0.4f, 1}, {});
    EXPECT_FLOAT_EQ(grey.r, grey.g);
    EXPECT_FLOAT_EQ(grey.g, grey.b);
    set(saturation, u"saturation", 1);
    saturation->prepareForApplication({});
    // Grey has no colour to strengthen, so even +1 returns it exactly.
    EXPECT_EQ(saturation->map(Rgb{0.3f, 0.3f, 0.3f, 1}, {}), (Rgb{0.3f, 0.3f, 0.3f, 1}));

    auto vignette = make<VignetteOperator>();
    ColorMappingContext frame;
    frame.frameSize[0] = 100;
    frame.frameSize[1] = 100;
    vignette->prepareForApplication(frame);
    // Before an intensity is set, even the corner is not darkened.
    EXPECT_EQ(vignette->map(Rgb{1, 1, 1, 1}, Pixel{0, 0}), (Rgb{1, 1, 1, 1}));
    setUserValue(vignette, u"intensity", 0.5f);
    vignette->prepareForApplication(frame);
    // Pixel (50, 50) is the middle of a 100 x 100 frame and keeps its full brightness; the corner
    // (0, 0) loses some.
    EXPECT_EQ(vignette->map(Rgb{1, 1, 1, 1}, Pixel{50, 50}), (Rgb{1, 1, 1, 1}));
    EXPECT_LT(vignette->map(Rgb{1, 1, 1, 1}, Pixel{0, 0}).r, 1.0f);
    frame.vignetteAllowed = false;
    vignette->prepareForApplication(frame);
    // The context can forbid the vignette whatever intensity is set, once the operator has been
    // prepared with it.
    EXPECT_EQ(vignette->map(Rgb{1, 1, 1, 1}, Pixel{0, 0}), (Rgb{1, 1, 1, 1}));

    auto encode = make<LinearToSrgbOperator>();
    encode->prepareForApplication({});
    const Rgb encoded = encode->map(Rgb{0.5f, -1, 0, 1}, {});
    // 0.7297 is 0.5^(1 / 2.2), a plain power. The sRGB standard's curve with its linear toe would
    // give about 0.7354.
    EXPECT_NEAR(encoded.r, 0.7297f, 1e-4f);
    // A negative lane becomes 0, since a fractional power of it would be NaN.
    EXPECT_EQ(encoded.g, 0.0f);
    auto decode = make<SrgbToLinearOperator>();
    decode->prepareForApplication({});
    // Decoding uses the reciprocal exponent and leads back to 0.5.
    EXPECT_NEAR(decode->map(encoded, {}).r, 0.5f, 1e-5f);
    EXPECT_EQ(encode->unmap(encoded, ColorMappingExclude::SrgbConversion), encoded);
}

// The exponent is made from the gamma by division, so 0 would make it infinite. Both directions
// fall back to 1, and an image passes through unchanged instead of turning to NaN or black.
TEST(GradingOperators, UnusableDisplayGammaPreparesTheNeutralExponent) {
    for (float gamma : {0.0f, -2.2f, NAN, INFINITY}) {
        ColorMappingContext context;
        context.displayGamma = gamma;
        auto encode = make<LinearToSrgbOperator>();
        auto decode = make<SrgbToLinearOperator>();
        encode->prepareForApplication(context);
        decode->prepareForApplication(context);
        EXPECT_EQ(encode->getExponent(), 1.0f) << gamma;
        EXPECT_EQ(decode->getExponent(), 1.0f) << gamma;
        EXPECT_EQ(encode->map(Rgb{0.5f, 0.25f, 1, 1}, {}), (Rgb{0.5f, 0.25f, 1, 1}));
    }
}

TEST(GradingOperators, AVignetteOverAnEmptyFrameStaysOff) {
    auto vignette = make<VignetteOperator>();
    setUserValue(vignette, u"intensity", 0.5f);
    ColorMappingContext context;
    context.frameSize[0] = 0;
    context.frameSize[1] = 0;
    vignette->prepareForApplication(context);
    // A frame of 0 x 0 has no middle and no size to scale distances by, so nothing is darkened
    // even though an intensity is set.
    EXPECT_EQ(vignette->map(Rgb{0.5f, 0.25f, 1, 1}, Pixel{3, 4}), (Rgb{0.5f, 0.25f, 1, 1}));
    context.frameSize[0] = 8;
    context.frameSize[1] = 8;
    vignette->prepareForApplication(context);
    // The same operator works again after a preparation with a real frame: the empty one leaves
    // nothing behind.
    EXPECT_LT(vignette->map(Rgb{0.5f, 0.25f, 1, 1}, Pixel{0, 0}).r, 0.5f);
}

} // namespace

namespace {

using namespace Norix;

// Null means either that the type is not registered or that it has no such entry. The pointer
// leads into the type's own user data and the local holder ends with this call, so it relies on
// the database keeping the type.
const String* uiText(const char16_t* dataType, const char16_t* key) {
    const SharedPtr<DataObjects::TypeDefinition> type = DataObjects::TypeDatabase::lookupTypeDefinition(String(dataType));
    return type ? type->getUserData().getEntry<String>(key) : nullptr;
}

TEST(OperatorRegistration, DataTypesCarryTheirUiTextsAndClassesMakeFreshOperators) {
    const String* name = uiText(u"Pellam.ToneCurveOperator.Data", u"Pellam.Ui.Name");
    // Stops here on a null, because the next line reads through the pointer.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, String(u"Tone Curve"));
    const String* help = uiText(u"Pellam.ToneCurveOperator.Data", u"Pellam.Ui.Description");
    ASSERT_NE(help, nullptr);
    // Only the beginning and the end are compared here; the table test below covers the full
    // texts.
    EXPECT_TRUE(help->view().startsWith(u"Allows independent control of different tones"));
    EXPECT_TRUE(help->view().endsWith(u"combining those elements back together."));
    EXPECT_EQ(uiText(u"Pellam.IdentityOperator.Data", u"Pellam.Ui.Name"), nullptr);
    EXPECT_EQ(uiText(u"Pellam.IdentityOperator.Data", u"Pellam.Ui.Description"), nullptr);
    ASSERT_NE(uiText(u"Pellam.LinearToSrgbOperator.Data", u"Pellam.Ui.Name"), nullptr);
    EXPECT_EQ(uiText(u"Pellam.LinearToSrgbOperator.Data", u"Pellam.Ui.Description"), nullptr);

    const EntityHolder<SaturationOperator> a =
        Entity::makeEntityByClassName<SaturationOperator>(u"Pellam.SaturationOperator");
    const EntityHolder<SaturationOperator> b =
        Entity::makeEntityByClassName<SaturationOperator>(u"Pellam.SaturationOperator");
    ASSERT_TRUE(a && b);
    // Making an operator by class name gives a new object with its own id each time, not a shared
    // one.
    EXPECT_NE(a->getId(), b->getId());
    // The defaults of new data: a neutral saturation, and the operator switched on.
    EXPECT_EQ(DeclaredData::read<float>(*a->getData(), u"saturation"), 0.0f);
    EXPECT_TRUE(DeclaredData::read<bool>(*a->getData(), u"enabled"));

    // The legacy names make placeholders; registering them again changes nothing.
    registerObsoleteOperators();
    const EntityHolder<Entity> legacy = EntityDatabase::makeEntityByClassName(String(u"Pellam.AcesRrtOperator"));
    ASSERT_NE(dynamic_cast<ObsoleteUnaryColorMappingOperator*>(legacy.get()), nullptr);
    // The placeholder reports the name it was asked for and not a name of its own class.
    EXPECT_EQ(String(legacy->getClassName()), String(u"Pellam.AcesRrtOperator"));
}

// The operator table: every operator's UI name and description, as the user
// sees them (the texts written out, not taken from the library's own table).
TEST(OperatorRegistration, EveryOperatorDataTypeCarriesItsNameAndDescription) {
    // Appended to the description of each row marked nonlinear, so the note is written once for
    // all of them.
    const std::u16string nonlinear =
         u"Beware that applying this operator results in NONLINEAR output. So when composing render elements"
         u" together, this operator has to be disabled to get correct results - e.g. when using render"
         u" elements that split the output to reflection/refraction, only linear operations should be used"
         u" before combining those elements back together.";
    struct Row {
        // The short class name; the loop puts "Pellam." before it and ".Data" after it to get the
        // name of the data type.
        const char16_t* type;
        const char16_t* name;        // null: no "Pellam.Ui.Name"
        const char16_t* description; // null: no "Pellam.Ui.Description"
        bool nonlinear;              // the description ends with the NONLINEAR note
    };
    // Descriptions that the note follows end with an empty line, which separates the two; the
    // others end with their last sentence.
    const Row rows[] = {
        {u"AcesOtOperator", u"ACES OT",
         u"Applies approximate ACES Output Transform which consists of Reference Rendering Transform (RRT) and"
         u" Output Device Transform (ODT). Note that when the opacity is different than 1.0, the unmapping of"
         u" the operator's effect is not precise.\n\n",
         true},
        {u"AdvancedFilmicOperator", u"Advanced Filmic",
         u"Applies highlight compression and shadow saturation control using Filmic S-curve. Allows more"
         u" control over the curve compared to the basic Filmic operator. When enabled, the output is always"
         u" in the interval [0, 1] so the bright pixels are compressed.\n\n",
         true},
        {u"ContrastOperator", u"Contrast",
         u"Changes contrast - the difference in brightness between light and dark areas of the image. Values"
         u" greater than 1 increase the image contrast, values below 1 decrease it.\n\n",
         true},
        {u"CurvesOperator", u"Curves",
         u"Applies custom color mapping curves.\n\n",
         true},
        {u"FilmicOperator", u"Filmic",
         u"Allows highlight compression and shadow saturation control using Filmic S-curve.\n\n",
         true},
        {u"GreenMagentaTintOperator", u"Green-Magenta Tint",
         u"Applies green-magenta tint - the complement of temperature in white balance. Setting a negative"
         u" value will result in magenta-looking picture, while a positive value will lead to greenish"
         u" picture. The default value 0.0 has no effect.",
         false},
        {u"IdentityOperator", nullptr, nullptr, false},
        {u"LinearToSrgbOperator", u"Linear to sRGB", nullptr, false},
        {u"LutOperator", u"LUT",
         u"Changes the overall look of the image by applying a predefined LUT.\n\nNote that the effect of this"
         u" operator may not be unmapped correctly in IrrinTonemapControl, especially with the \"logarithmic\""
         u" option checked or \"opacity\" set lower than 1.\n\n",
         true},
        {u"PhotographicExposureOperator", u"Photographic Exposure",
         u"Changes overall exposure of the image based on the settings of the currently used camera.",
         false},
        {u"ReinhardOperator", u"Highlight Compression",
         u"Compresses highlights in the image to reduce / remove burned - out areas. Increasing the value"
         u" removes burned-out areas, decreasing it amplifies highlights.\n\n",
         true},
        {u"SaturationOperator", u"Saturation",
         u"Controls the overall image saturation. Positive values increase image saturation, negative values"
         u" decrease it.\n\n",
         true},
        {u"SimpleExposureOperator", u"Simple Exposure",
         u"Changes the overall exposure of the image.",
         false},
        {u"SrgbToLinearOperator", u"sRGB to Linear", nullptr, false},
        {u"TintOperator", u"Tint",
         u"Sets the overall color tint of the scene. The entire image is multiplied by this color. This can be"
         u" used both to add and remove color tint from the image.\n\nTo add tint, just select the color of"
         u" the tint directly. To remove tint from any rendered object, pick its color using the 'pick"
         u" inverse' eyedropper in Irrin Improved Color Picker.",
         false},
        {u"ToneCurveOperator", u"Tone Curve",
         u"Allows independent control of different tones of the image - shadows (the darkest areas), darks,"
         u" lights and highlights (the brightest ares).\n\n",
         true},
        {u"VignetteOperator", u"Vignette",
         u"Simulates real world camera vignette by darkening the edges of the image.",
         false},
        {u"WhiteBalanceOperator", u"White Balance",
         u"Sets the white balance point using Kelvin temperature, often used in photography. Lower temperature"
         u" leads to bluish, cold appearance of the image, while higher temperature leads to warm appearance.",
         false},
    };
    for (const Row& row : rows) {
        const std::u16string type = u"Pellam." + std::u16string(row.type) + u".Data";
        SCOPED_TRACE(String(type.c_str()).toUtf8('?').text());
        const String* name = uiText(type.c_str(), u"Pellam.Ui.Name");
        const String* description = uiText(type.c_str(), u"Pellam.Ui.Description");
        // Presence is compared before content: a missing text has to be missing on both sides, and
        // the pointer is read only where a text is expected.
        ASSERT_EQ(name != nullptr, row.name != nullptr);
        if (row.name != nullptr) {
            EXPECT_EQ(*name, String(row.name));
        }
        ASSERT_EQ(description != nullptr, row.description != nullptr);
        if (row.description != nullptr) {
            const std::u16string expected = std::u16string(row.description) + (row.nonlinear ? nonlinear : u"");
            EXPECT_EQ(*description, String(expected.c_str()));
        }
    }
}

TEST(OperatorRegistration, UpdateReplacesSettingsAndIdButKeepsTheLink) {
    const ColorMappingPipeline first = makeOperator<ContrastOperator>();
    const ColorMappingPipeline op = makeOperator<ContrastOperator>();
    op->setPredecessor(first);
    // The new data differ from the operator in contrast, id and predecessor, so each can be seen
    // to be taken over or not.
    GenericObject data = DeclaredData::makeValue<ContrastOperator::Data>();
    DeclaredData::write(data, u"contrast", 4.0f);
    DeclaredData::write(data, u"id", int32_t(42));
    DeclaredData::write(data, u"predecessor", ColorMappingPipeline(makeOperator<IdentityOperator>()));
    op->update(data);
    EXPECT_EQ(op->getId(), 42);
    // The identity in the new data is ignored and the operator still follows the one it was linked
    // to. An update of settings cannot rearrange a chain.
    EXPECT_EQ(op->getPredecessor().get(), first.get());
    EXPECT_EQ(DeclaredData::read<float>(*op->getData(), u"contrast"), 4.0f);
    // Data of another operator's type are refused with an exception.
    EXPECT_THROW(op->update(DeclaredData::makeValue<TintOperator::Data>()), std::exception);
    EXPECT_EQ(op->getId(), 42) << "a refused update changes nothing";
}

} // namespace

namespace {

TEST(DisplayPower, AgreesWithStdPowWithinAFewUlpsAndOnEveryEdge) {
    using Norix::Rgb;
    // Measures the error in steps between neighbouring floats at b. Two NaNs agree and one alone
    // is an infinite error. Equality is tested before the division so that two equal infinities
    // count as 0 and do not become NaN.
    const auto ulps = [](float a, float b) {
        if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0.0f : INFINITY;
        if (a == b) return 0.0f;
        return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
    };
    float worst = 0;
    // The usual display gammas and their reciprocals, together with 1, 0.25 and 1.8.
    for (const float e : {1.0f / 2.2f, 2.2f, 1.0f / 2.4f, 2.4f, 1.0f, 0.25f, 1.8f}) {
        // Growing by 1.37 percent from 1e-6 to 1e4 takes about 1700 steps for each exponent. The
        // lanes at half and three times x hit other values, and the lane of 1 has to stay 1.
        for (float x = 1e-6f; x < 1e4f; x *= 1.0137f) {
            const Rgb p = Norix::ColorMappingMath::displayPower(Rgb{x, x * 0.5f, x * 3.0f, 1.0f}, e);
            worst = std::max({worst, ulps(p.r, std::pow(x, e)), ulps(p.g, std::pow(x * 0.5f, e)),
                              ulps(p.b, std::pow(x * 3.0f, e)), ulps(p.w, 1.0f)});
        }
        // Lanes outside the fast path answer exactly as std::pow.
        const Rgb edges{0.0f, -0.5f, 1e-40f, INFINITY};
        const Rgb p = Norix::ColorMappingMath::displayPower(edges, e);
        // Zero, a negative number, a denormal and infinity each sit in a lane of one call, so
        // mixing such lanes must not disturb their neighbours.
        EXPECT_EQ(p.r, std::pow(0.0f, e));
        EXPECT_EQ(ulps(p.g, std::pow(-0.5f, e)), 0.0f) << e; // NaN unless e is a whole number
        EXPECT_EQ(p.b, std::pow(1e-40f, e));
        EXPECT_EQ(p.w, std::pow(INFINITY, e));
        // NaN has to stay NaN, even for the exponent 1.
        EXPECT_TRUE(std::isnan(Norix::ColorMappingMath::displayPower(Rgb{NAN, 1, 1, 1}, e).r));
        // Results beyond the float range overflow as std::pow does.
        EXPECT_EQ(Norix::ColorMappingMath::displayPower(Rgb{3e38f, 1, 1, 1}, 2.4f).r, std::pow(3e38f, 2.4f));
    }
    // The bound holds for the worst lane over all exponents and steps; the edge values above are
    // outside it because they were compared exactly.
    EXPECT_LE(worst, 4.0f);
}

} // namespace
