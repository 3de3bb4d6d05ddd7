// The call of custom conversion handlers: standard exceptions become error
// results, others pass.

#include <gtest/gtest.h>

#include <stdexcept>

#include "NorixLib/common/Exception.h"
#include "NorixLib/model/conversion/ConversionHandlerBase.h"

using namespace Norix;

namespace {

// The handler never looks at its arguments here: references to storage of
// the right size stand in for the objects.
struct Arguments {
    alignas(16) unsigned char source[1] = {}, target[1] = {}, converter[1] = {};
    const GenericObject& from() const { return *reinterpret_cast<const GenericObject*>(source); }
    GenericObject& to() { return *reinterpret_cast<GenericObject*>(target); }
    const DataObjectConverter& by() const { return *reinterpret_cast<const DataObjectConverter*>(converter); }
};

TEST(ConversionHandlerTest, ExceptionsBecomeErrors) {
    Arguments a;
    int calls = 0;
    const Detail::ConversionHandlerBase fine([&](const GenericObject&, GenericObject&, const DataObjectConverter&) { ++calls; });
    EXPECT_TRUE(fine.convert(a.from(), a.to(), a.by()).hasValue());
    EXPECT_EQ(calls, 1);

    const Detail::ConversionHandlerBase refusing(
        [](const GenericObject&, GenericObject&, const DataObjectConverter&) { throw Exception(u"Cannot convert \"x\"."); });
    const auto refused = refusing.convert(a.from(), a.to(), a.by());
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error(), String(u"Cannot convert \"x\"."));

    const Detail::ConversionHandlerBase standard(
        [](const GenericObject&, GenericObject&, const DataObjectConverter&) { throw std::out_of_range("index"); });
    EXPECT_EQ(standard.convert(a.from(), a.to(), a.by()).error(), String(u"index"));

    const Detail::ConversionHandlerBase other([](const GenericObject&, GenericObject&, const DataObjectConverter&) { throw 3; });
    EXPECT_THROW((void)other.convert(a.from(), a.to(), a.by()), int);
}

} // namespace
