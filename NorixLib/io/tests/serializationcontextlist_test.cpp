/*
 * Checks the list in which serialization contexts are kept and asked, in the order they were
 * added, for an object of a wanted interface. A lookup walks the contexts until one returns a
 * non-null pointer; inside a MemoScope, answers are remembered until the contexts change. The
 * Silent context counts how often it is asked, which makes visible whether a lookup walked the
 * list or was answered from memory. It therefore has to be added before the contexts that do
 * answer.
 */
#include <gtest/gtest.h>

#include "NorixLib/io/SerializationContextList.h"
#include "NorixLib/io/SerializationLogger.h"

using namespace Norix;
using Detail::SerializationContextList;
using Io::ISerializationLogger;

namespace {

struct Logger : ISerializationLogger {
    void log(StringView) override {}
};

class ISaver : public Polymorphic {};
struct Saver : ISaver {};

/// A context that is its own decorator.
struct SelfLogger : DecoratorWrapperContext<ISerializationLogger>, ISerializationLogger {
    // The wrapper base is constructed before the logger base, so the pointer it receives refers to
    // an object that does not exist yet; it may be stored at this point but not called through.
    SelfLogger() : DecoratorWrapperContext<ISerializationLogger>(this) {}
    void log(StringView) override {}
};

// Null means "no answer here", so the search goes on to the next context after counting the
// question.
struct Silent : ISerializationContext {
    int asked = 0;
    void* findDecorator(TypeIndex) override {
        ++asked;
        return nullptr;
    }
};

// The interfaces are named explicitly at the call, since deduction from &first would offer the
// concrete Logger instead of ISerializationLogger. The objects are borrowed by raw pointer and
// must outlive the context; a null pointer makes a context that offers nothing.
template <class... I>
SharedPtr<ISerializationContext> wrap(I*... objects) {
    return SharedPtr<ISerializationContext>(makeSharedPtr<DecoratorWrapperContext<I...>>(objects...));
}

} // namespace

TEST(SerializationContextList, EmptyListAllocatesNothing) {
    SerializationContextList list;
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), nullptr);
    // Removing a context that was never added is allowed and must not allocate the storage either.
    list.removeContext(wrap<ISaver>(nullptr));
    EXPECT_FALSE(list.isAllocated());
    // The list is one pointer wide, so an object that embeds it pays for storage only once
    // contexts are added.
    EXPECT_EQ(sizeof(SerializationContextList), sizeof(void*));
}

TEST(SerializationContextList, FirstAddedWinsAndRemovalUncoversTheNext) {
    Logger first, second;
    Saver saver;
    const auto a = wrap<ISerializationLogger>(&first);
    const auto b = wrap<ISaver, ISerializationLogger>(&saver, &second);
    SerializationContextList list;
    list.addContext(a);
    list.addContext(b);
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &first);
    // Losing the logger lookup to the earlier context does not hide b's other interface; order
    // matters for each interface separately.
    EXPECT_EQ(list.getDecorator<ISaver>(), &saver);
    list.removeContext(a);
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &second);

    // Added again, it goes to the end and no longer wins.
    list.addContext(a);
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &second);
}

TEST(SerializationContextList, RemovingAContextAddedTwiceRemovesOneEntry) {
    Logger logger;
    const auto a = wrap<ISerializationLogger>(&logger);
    SerializationContextList list;
    list.addContext(a);
    list.addContext(a);
    // One reference is held by the local variable and one by each of the two entries.
    EXPECT_EQ(a.useCount(), 3);
    list.removeContext(a);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &logger);
    list.removeContext(a);
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), nullptr);
}

TEST(SerializationContextList, ContextsWithoutAnAnswerAreSkipped) {
    const auto silent = makeSharedPtr<Silent>();
    Logger logger;
    SerializationContextList list;
    list.addContext(SharedPtr<ISerializationContext>(silent));
    list.addContext(wrap<ISerializationLogger>(&logger));
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &logger);
    EXPECT_EQ(list.getDecorator<ISaver>(), nullptr);
    // One question for each of the two lookups: being first, it is asked even when a later context
    // has the answer.
    EXPECT_EQ(silent->asked, 2);
}

TEST(SerializationContextList, HoldsItsContextsAliveUntilDestroyed) {
    WeakPtr<SelfLogger> weak;
    {
        SerializationContextList list;
        {
            const auto self = makeSharedPtr<SelfLogger>();
            weak = WeakPtr<SelfLogger>(self);
            list.addContext(SharedPtr<ISerializationContext>(self));
            EXPECT_EQ(list.getDecorator<ISerializationLogger>(), static_cast<ISerializationLogger*>(self.get()));
        }
        EXPECT_FALSE(weak.expired());
        // The move hands over the contexts without releasing them; the source is then an empty
        // list that can still be asked.
        SerializationContextList moved(std::move(list));
        EXPECT_NE(moved.getDecorator<ISerializationLogger>(), nullptr);
        EXPECT_EQ(list.getDecorator<ISerializationLogger>(), nullptr);
    }
    EXPECT_TRUE(weak.expired());
}

namespace {
// Names that agree for longer than the inline comparison looks, and local
// types of one name (their type information says "only by address").
struct LongNamedInterfaceWithACommonPrefixNumberOne {};
struct LongNamedInterfaceWithACommonPrefixNumberTwo {};
const std::type_info& firstLocal() {
    struct Local {};
    return typeid(Local);
}
const std::type_info& secondLocal() {
    struct Local {};
    return typeid(Local);
}
} // namespace

TEST(SerializationContextList, TypeComparisonAgreesWithTypeInfo) {
    const std::type_info* types[] = {&typeid(ISaver),
                                     &typeid(Saver),
                                     &typeid(ISerializationLogger),
                                     &typeid(LongNamedInterfaceWithACommonPrefixNumberOne),
                                     &typeid(LongNamedInterfaceWithACommonPrefixNumberTwo),
                                     &firstLocal(),
                                     &secondLocal()};
    // Covers all 49 ordered pairs of the seven types, each type with itself included, so equality
    // and both directions of inequality are tested.
    for (const std::type_info* a : types) {
        for (const std::type_info* b : types) {
            EXPECT_EQ(Detail::isSameType(*a, *b), *a == *b) << a->name() << " " << b->name();
        }
    }
}

namespace {
template <int N>
struct Other {};
template <class... I>
void askForNothing(const SerializationContextList& list) {
    // The fold runs from left to right and stops at the first interface that is found; the order
    // matters where the memo's oldest entry is to be pushed out.
    const bool none = ((list.getDecorator<I>() == nullptr) && ...);
    EXPECT_TRUE(none);
}
} // namespace

TEST(SerializationContextList, MemoScopeRemembersAnswersUntilTheContextsChange) {
    const auto silent = makeSharedPtr<Silent>();
    Logger first, second;
    const auto a = wrap<ISerializationLogger>(&first);
    SerializationContextList list;
    list.addContext(SharedPtr<ISerializationContext>(silent));
    list.addContext(a);
    {
        const SerializationContextList::MemoScope memo(list);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &first);
            EXPECT_EQ(list.getDecorator<ISaver>(), nullptr);
        }
        // Six lookups but only two questions, one for each interface: the null answer for ISaver
        // is remembered just like a found one.
        EXPECT_EQ(silent->asked, 2);

        // Adding or removing a context forgets what was remembered.
        list.addContext(wrap<ISaver>(nullptr));
        EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &first);
        EXPECT_EQ(silent->asked, 3);
        list.removeContext(a);
        list.addContext(wrap<ISerializationLogger>(&second));
        EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &second);
        // Two changes in a row cost only one further question, because forgetting does not ask;
        // the next lookup does.
        EXPECT_EQ(silent->asked, 4);

        // More interfaces than it remembers: the oldest answer is asked again.
        askForNothing<Other<1>, Other<2>, Other<3>, Other<4>, Other<5>, Other<6>, Other<7>, Other<8>>(list);
        // Eight new interfaces raise the count from 4 to 12. They have displaced the logger's
        // answer, so the lookup after them walks the list again and makes it 13.
        EXPECT_EQ(silent->asked, 12);
        EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &second);
        EXPECT_EQ(silent->asked, 13);
    }
    // Outside a scope every lookup asks the contexts.
    const int asked = silent->asked;
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &second);
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &second);
    EXPECT_EQ(silent->asked, asked + 2);
}

TEST(SerializationContextList, MemoScopeOverAnEmptyListRemembersNothing) {
    const auto silent = makeSharedPtr<Silent>();
    SerializationContextList list;
    // Opened while the list has no contexts, this scope does not start remembering when one is
    // added later: both lookups below reach the context.
    const SerializationContextList::MemoScope memo(list);
    EXPECT_EQ(list.getDecorator<ISaver>(), nullptr);
    list.addContext(SharedPtr<ISerializationContext>(silent));
    EXPECT_EQ(list.getDecorator<ISaver>(), nullptr);
    EXPECT_EQ(list.getDecorator<ISaver>(), nullptr);
    EXPECT_EQ(silent->asked, 2);
}

// A null context offers nothing and is passed over, not asked.
TEST(SerializationContextList, ANullContextIsPassedOver) {
    Logger logger;
    SerializationContextList list;
    list.addContext(SharedPtr<ISerializationContext>());
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), nullptr);
    list.addContext(wrap<ISerializationLogger>(&logger));
    EXPECT_EQ(list.getDecorator<ISerializationLogger>(), &logger);
    // A null context still takes up an entry, so code that walks the list must expect one.
    EXPECT_EQ(list.size(), 2);
}
