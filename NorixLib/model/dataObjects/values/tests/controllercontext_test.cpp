// Controller contexts: lookups through derived contexts and the cache, and
// decorators that stay alive while used.

#include <gtest/gtest.h>

#include "NorixLib/model/dataObjects/values/ControllerContext.h"

using namespace Norix;
using namespace Norix::DataObjects;

namespace {

struct Time : ControllerContext::IDecorator {
    explicit Time(double at) : value(at) {}
    double value;
};
struct Settings : ControllerContext::IDecorator {};

TEST(ControllerContextTest, DerivedContextsSeeTheirParent) {
    ControllerContext root;
    auto time = makeSharedPtr<Time>(1.0);
    root.addDecorator(time);
    ControllerContext derived = root.makeDerivedContext();
    EXPECT_EQ(derived.getDecorator<Time>().get(), time.get());
    // The same lookup again: a result remembered from the first one has to be the same object that
    // root handed out.
    EXPECT_EQ(derived.getDecorator<Time>().get(), time.get());
    // The list holds a context's own decorators only; the parent's Time is found by lookup but not
    // listed here.
    EXPECT_TRUE(derived.getDecorators().isEmpty());

    auto own = makeSharedPtr<Time>(2.0);
    // Time was already looked up above, so this also shows that a remembered parent result does
    // not hide a decorator added later.
    derived.addDecorator(own);
    EXPECT_EQ(derived.getDecorator<Time>()->value, 2.0);
    EXPECT_EQ(root.getDecorator<Time>()->value, 1.0);
}

TEST(ControllerContextTest, FirstAddedWinsAndAbsenceIsForgotten) {
    ControllerContext context;
    // Asked before anything is added, so that a remembered miss would make the lookup after the
    // add fail.
    EXPECT_FALSE(context.getDecorator<Settings>());
    auto settings = makeSharedPtr<Settings>();
    context.addDecorator(settings);
    EXPECT_EQ(context.getDecorator<Settings>().get(), settings.get());

    auto first = makeSharedPtr<Time>(1.0), second = makeSharedPtr<Time>(2.0);
    context.addDecorator(first);
    context.addDecorator(second);
    EXPECT_EQ(context.getDecorator<Time>()->value, 1.0);
    // Removal goes by object, not by type: this third Time was never added, so settings, first and
    // second remain.
    context.removeDecorator(makeSharedPtr<Time>(3.0));
    EXPECT_EQ(context.getDecorators().size(), 3);
    context.removeDecorator(first);
    EXPECT_EQ(context.getDecorator<Time>()->value, 2.0);

    ControllerContext copy = context;
    // The copy has its own list: adding to it leaves the original at three.
    copy.addDecorator(makeSharedPtr<Time>(4.0));
    EXPECT_EQ(context.getDecorators().size(), 3);
}

TEST(ControllerContextTest, AHandedOutDecoratorOutlivesItsRemoval) {
    ControllerContext context;
    SharedPtr<ControllerContext::IDecorator> time = makeSharedPtr<Time>(5.0);
    context.addDecorator(time);
    const SharedPtr<const Time> used = context.getDecorator<Time>();
    context.removeDecorator(time);
    // Drops the test's own reference, so that `used` is what keeps the object alive for the read
    // below.
    time = nullptr;
    EXPECT_EQ(used->value, 5.0);
    EXPECT_FALSE(context.getDecorator<Time>());
}

} // namespace
