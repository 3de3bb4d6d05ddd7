// Format handlers' matching by content type, data source and path, and the
// list's handler order, filter groups and sorting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NorixLib/common/Lib.h"
#include "NorixLib/model/io/FileDataSource.h"
#include "NorixLib/model/io/FileFormats.h"

namespace {

using namespace Norix;
using Capability = IFileFormatHandler::Capability;
using Operation = IFileFormatHandler::Operation;
using Option = FileFormatsList::FileFilterOption;

// A handler class per test format: its description, content type,
// extensions and capabilities are fixed by the template arguments' table.
struct Format {
    const char16_t* description;
    const char16_t* contentType;
    std::vector<String> extensions;
    Flags<Capability> capabilities;
};

// Each N gives a separate class with its own statics, so handlers with different numbers keep
// different formats. All instances of one N share that format, and a second setUp for the same N
// changes what existing instances answer.
template <int N>
class Handler : public IFileFormatHandler {
public:
    static inline Format format;
    static inline StringView className;
    // Call this before a list or a test creates the handler: the getters read only the statics
    // filled here. The class is registered on the first call alone, and a later call swaps the
    // format under the same class name.
    static StringView setUp(Format f) {
        format = std::move(f);
        if (className.isEmpty()) {
            // The plus sign turns the captureless lambda into a plain function pointer.
            className = registerClass<Handler>(+[] { return Entity::create<Handler>(DataFactory()); });
        }
        // The getters return references, so the converted text and content type need static
        // storage; a temporary made inside a getter would be gone before the caller used it.
        m_description = String(format.description);
        m_contentType = Io::ContentType(String(format.contentType));
        return className;
    }
    StringView getClassName() const override { return className; }
    EntityHolder<Entity> makeNewInstance() const override {
        return EntityHolder<Entity>(Entity::create<Handler>(DataFactory()));
    }
    Flags<Capability> getCapabilities() const override { return format.capabilities; }
    const String& getDescription() const override { return m_description; }
    const Io::ContentType& getContentType() const override { return m_contentType; }
    ArrayView<const String> getFileExtensions() const override {
        // The view points into the static vector, so a later setUp of the same N leaves earlier
        // views dangling.
        return ArrayView<const String>(format.extensions.data(), int64_t(format.extensions.size()));
    }

private:
    static inline String m_description;
    static inline Io::ContentType m_contentType;
};

// Builds a list in two ways: from given classes, whose order is kept, or from a base class, which
// brings in the registered classes derived from it.
class List : public FileFormatsList {
public:
    explicit List(const Stack<EntityClassInfo>& classes) : FileFormatsList(classes) {}
    explicit List(const EntityClassInfo& baseClass) : FileFormatsList(baseClass) {}
};

// The library starts and stops around each test, but the statics of Handler stay as they were, so
// each test here takes numbers of its own.
class FileFormats : public ::testing::Test {
protected:
    void SetUp() override { Lib::startup(); }
    void TearDown() override { Lib::shutdown(); }
};

// Keeps the order of the filters, so that a comparison checks grouping and sorting as well as
// content.
std::vector<std::string> descriptions(const Stack<Io::FileFilter>& filters) {
    std::vector<std::string> out;
    for (const Io::FileFilter& filter : filters) out.push_back(filter.description.toStdString());
    return out;
}

// A null argument makes a source without a content type. The path ends in .png in either case, so
// a match by a handler for another extension must come from the content type.
EntityHolder<FileDataSource> sourceWith(const char16_t* contentType) {
    return FileDataSource::create(Io::Path(String(u"/x/a.png")), Io::getSystemVfs(),
                                  contentType ? Optional<Io::ContentType>(Io::ContentType(String(contentType)))
                                              : Optional<Io::ContentType>());
}

TEST_F(FileFormats, HandlerMatchingFollowsCapabilities) {
    Handler<0>::setUp({u"PNG image", u"image/png", {String(u"png")}, Capability::ReadFile});
    const EntityHolder<Entity> entity = Entity::makeEntityByClassNameImpl(Handler<0>::className,
                                                                          EntityClassInfo::of<IFileFormatHandler>());
    const auto& handler = static_cast<const IFileFormatHandler&>(*entity);
    // The upper-case extension still has to match "png", while a path without an extension matches
    // nothing, even when no operation is asked for.
    const Io::Path png(String(u"/d/a.PNG")), none(String(u"/d/a"));
    EXPECT_TRUE(handler.canHandle(png, Operation::Read));
    EXPECT_FALSE(handler.canHandle(png, Operation::Write));
    EXPECT_TRUE(handler.canHandle(png, NONE));
    EXPECT_FALSE(handler.canHandle(none, NONE));
    EXPECT_FALSE(handler.canHandle(*sourceWith(u"image/png"), NONE));  // no data-source capability
    // Content types also compare without regard to case. With NONE the type alone decides; naming
    // an operation adds the capability test, which Write fails here.
    EXPECT_TRUE(handler.canHandle(Io::ContentType(String(u"IMAGE/PNG")), NONE));
    EXPECT_TRUE(handler.canHandle(Io::ContentType(String(u"image/png")), Operation::Read));
    EXPECT_FALSE(handler.canHandle(Io::ContentType(String(u"image/png")), Operation::Write));
    ASSERT_TRUE(handler.getFileFilter(Operation::Read));
    EXPECT_EQ(handler.getFileFilter(Operation::Read)->extensions.size(), 1);
    EXPECT_FALSE(handler.getFileFilter(Operation::Write));
    // A value that the handler has no capability for gives an empty result, not an exception.
    EXPECT_FALSE(handler.getFileFilter(Operation(7)));

    Handler<1>::setUp({u"raw", u"application/raw", {}, Flags<Capability>()});
    const EntityHolder<Entity> bare =
        Entity::makeEntityByClassNameImpl(Handler<1>::className, EntityClassInfo::of<IFileFormatHandler>());
    const auto& nothing = static_cast<const IFileFormatHandler&>(*bare);
    EXPECT_TRUE(nothing.canHandle(Io::ContentType(String(u"application/raw")), NONE));  // no capability test
    // The path ends in a dot, so its extension is empty, and a handler without extensions must not
    // take that for a match.
    EXPECT_FALSE(nothing.canHandle(Io::Path(String(u"a.")), NONE));
    EXPECT_FALSE(nothing.getFileFilter(Operation::Read));
}

TEST_F(FileFormats, DataSourcesNeedAContentType) {
    Handler<2>::setUp({u"tex", u"image/tex", {String(u"tex")}, Capability::ReadDataSource | Capability::WriteFile});
    const EntityHolder<Entity> entity =
        Entity::makeEntityByClassNameImpl(Handler<2>::className, EntityClassInfo::of<IFileFormatHandler>());
    const auto& handler = static_cast<const IFileFormatHandler&>(*entity);
    EXPECT_TRUE(handler.canHandle(*sourceWith(u"image/TEX"), NONE));
    EXPECT_TRUE(handler.canHandle(*sourceWith(u"image/tex"), Operation::Read));
    // WriteFile covers files only: writing to a data source is refused although the handler can
    // write.
    EXPECT_FALSE(handler.canHandle(*sourceWith(u"image/tex"), Operation::Write));
    EXPECT_FALSE(handler.canHandle(*sourceWith(nullptr), NONE));
}

TEST_F(FileFormats, ListOrderAndFilterGroups) {
    const Flags<Capability> primary = Capability::ReadFile | Capability::Primary;
    // The class infos may be taken before setUp, but the list must be built after it, because its
    // constructor creates the handlers.
    const Stack<EntityClassInfo> classes = {
        EntityClassInfo::of<Handler<3>>(), EntityClassInfo::of<Handler<4>>(), EntityClassInfo::of<Handler<5>>(),
        EntityClassInfo::of<Handler<6>>()};
    Handler<3>::setUp({u"b", u"image/x", {String(u"b1"), String(u"b2")}, primary});
    Handler<4>::setUp({u"C", u"image/x", {String(u"c")}, Capability::ReadFile});
    Handler<5>::setUp({u"a", u"image/a", {String(u"a")}, primary});
    Handler<6>::setUp({u"B", u"image/b", {String(u"bb")}, Capability::ReadFile});
    const List list(classes);
    ASSERT_EQ(list.getHandlers().size(), 4);
    // Handlers 3 and 4 both declare image/x; the search returns the first one in list order.
    EXPECT_EQ(list.findHandler(Io::ContentType(String(u"image/x")), NONE).get(), list.getHandlers()[0].get());
    // Index 2 is Handler<5>, the only one with extension "a". The handlers thus stay in the order
    // of the given classes, and only the filters are sorted.
    EXPECT_EQ(list.findHandler(Io::Path(String(u"z.A")), Operation::Read).get(), list.getHandlers()[2].get());
    EXPECT_FALSE(list.findHandler(Io::Path(String(u"z.a")), Operation::Write));
    // Primary handlers form the first group: b and a come out as a, b. The others follow, with C
    // and B sorted to B, C.
    EXPECT_EQ(descriptions(list.getFileFilters(Operation::Read)), (std::vector<std::string>{"a", "b", "B", "C"}));
    EXPECT_EQ(descriptions(list.getFileFilters(Operation::Read, Option::PrimaryOnly)),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(descriptions(list.getFileFilters(Operation::Read, Option::ExcludePrimary)),
              (std::vector<std::string>{"B", "C"}));
    // Each option drops the group that the other one keeps, so together they leave nothing.
    EXPECT_TRUE(list.getFileFilters(Operation::Read, Option::PrimaryOnly | Option::ExcludePrimary).isEmpty());
    EXPECT_TRUE(list.getFileFilters(Operation::Write).isEmpty());
    EXPECT_TRUE(list.getFileFilters(Operation(9)).isEmpty());
    std::vector<std::string> extensions;
    for (const String& e : list.getFileExtensions(Operation::Read)) extensions.push_back(e.toStdString());
    // The extensions of all four handlers in one flat sequence, which agrees with the filter order
    // a, b, B, C; the two extensions of "b" stay together.
    EXPECT_EQ(extensions, (std::vector<std::string>{"a", "b1", "b2", "bb", "c"}));

    // The braces matter: with parentheses this line would declare a function instead of an empty
    // list.
    const List empty{Stack<EntityClassInfo>()};
    EXPECT_FALSE(empty.findHandler(Io::ContentType(String(u"image/x")), NONE));
    EXPECT_TRUE(empty.getFileFilters(Operation::Read).isEmpty());
    EXPECT_TRUE(empty.getFileExtensions(Operation::Read).isEmpty());
}

TEST_F(FileFormats, ABaseClassListsEveryConcreteHandlerOnce) {
    const StringView first = Handler<20>::setUp({u"Twenty", u"image/x-twenty", {String(u"tw")}, Capability::ReadFile});
    const StringView second = Handler<21>::setUp({u"TwentyOne", u"image/x-twentyone", {String(u"to")}, Capability::WriteFile});
    // The base class may also bring in handlers registered elsewhere in the process, so the loop
    // counts by class name and the test makes no claim about the total.
    const List list(EntityClassInfo::of<IFileFormatHandler>());
    int firstCount = 0, secondCount = 0;
    for (const EntityHolder<IFileFormatHandler>& handler : list.getHandlers()) {
        firstCount += handler->getClassName() == first ? 1 : 0;
        secondCount += handler->getClassName() == second ? 1 : 0;
    }
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 1);
    EXPECT_EQ(list.findHandler(Io::Path(String(u"/x/a.to")), Operation::Write)->getClassName(), second);
}

TEST_F(FileFormats, ClassThatIsNoHandlerStopsTheList) {
    // A data source is an entity class but not a format handler, so the list must refuse it on
    // construction.
    const Stack<EntityClassInfo> classes = {EntityClassInfo::of<FileDataSource>()};
    try {
        const List list(classes);
        // FAIL records the failure and returns from the test, so the catch block below cannot hide
        // it.
        FAIL() << "made a list of a data source";
    } catch (const Exception& e) {
        // Only the start of the message is compared, since the class name follows it.
        EXPECT_TRUE(e.whatString().view().startsWith(u"Unable to create entity instance -- class ")) << e.what();
    }
}

} // namespace
