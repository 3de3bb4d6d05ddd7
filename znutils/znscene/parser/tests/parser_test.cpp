// The parser interface: repeated parses, enumeration modes, finding,
// removing and renaming objects, object callbacks, property handles.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SceneTestUtil.h"
#include "znutils/core/PBufStream.h"
#include "znutils/znscene/parser/ValuePrinter.h"

using namespace ZnSceneTest;
using ZnUtils::Value;

namespace {

// Records object names in visiting order. A non-zero result from process() continues the
// enumeration and 0 ends it: with stopAfter = 1 the first call already returns 0, because 1 < 1 is
// false, while a negative stopAfter lets it run to the end. A null name is stored as an empty
// string, since std::string must not be built from a null pointer.
struct Names final : ZnUtils::EnumObjCallback {
  std::vector<std::string> names;
  int stopAfter = -1;
  int process(ZnUtils::Object *object) override {
    names.push_back(object->getName() ? object->getName() : "");
    return stopAfter < 0 || static_cast<int>(names.size()) < stopAfter;
  }
};

// Drops the count that enumObjects returns; callers compare the names and their order.
std::vector<std::string> listed(ZnUtils::Parser &parser, int mode) {
  Names names;
  parser.enumObjects(&names, mode);
  return names.names;
}

using List = std::vector<std::string>;

} // namespace

TEST(Parser, EnumerationModesAcrossParses) {
  ParserPtr parser = makeParser();
  // A parser that has parsed nothing answers 0 to removing, renaming and enumerating.
  EXPECT_EQ(parser->removeObject("A"), 0);
  EXPECT_EQ(parser->renameObject("A", "B"), 0);
  Names none;
  EXPECT_EQ(parser->enumObjects(&none, 0), 0);

  ASSERT_EQ(parseText(*parser, "T A { } T B { } T C { }"), 1);
  EXPECT_EQ(listed(*parser, 0), (List{"A", "B", "C"}));
  EXPECT_EQ(listed(*parser, 1), (List{"A", "B", "C"}));
  // Objects are matched by type and name together. T A merges into the existing A, while U A
  // becomes a second object of that name. Mode 0 then lists all five objects in order of creation,
  // mode 1 the two this parse created, and mode 2 the one it merged into.
  ASSERT_EQ(parseText(*parser, "T D { } T A { x = 1; } U A { }"), 1);
  EXPECT_EQ(listed(*parser, 0), (List{"A", "B", "C", "D", "A"}));
  EXPECT_EQ(listed(*parser, 1), (List{"D", "A"}));
  EXPECT_EQ(listed(*parser, 2), (List{"A"}));
  EXPECT_EQ(parser->findObject("A")->getNumProperties(), 1); // the merged definition gained x

  // Removing from the middle must keep the order of the remaining objects, and the next parse must
  // still append behind them. B goes and E comes, so the count is 5 again.
  EXPECT_EQ(parser->removeObject("B"), 1);
  ASSERT_EQ(parseText(*parser, "T E { }"), 1);
  EXPECT_EQ(parser->getNumObjects(), 5);
  EXPECT_EQ(listed(*parser, 0), (List{"A", "C", "D", "A", "E"}));
  EXPECT_EQ(parser->removeObject("D"), 1);
  EXPECT_EQ(listed(*parser, 0), (List{"A", "C", "A", "E"}));

  Names first;
  // The object whose callback returns 0 has already been visited, so it is included in the
  // returned count of 1.
  first.stopAfter = 1;
  EXPECT_EQ(parser->enumObjects(&first, 0), 1);
}

TEST(Parser, FailedParsesLeaveEarlierObjects) {
  ParserPtr parser = makeParser();
  ASSERT_EQ(parseText(*parser, "T A { v = 1; }"), 1);
  // References bind to objects that appear in the text being parsed. A exists in the parser but
  // not in this text, so the parse fails.
  EXPECT_EQ(parseText(*parser, "T B { v = A.v; }"), 0); // earlier parses cannot be referred to
  EXPECT_STREQ(parser->getParseInfo().text.c_str(), "Could not find A object.");
  EXPECT_EQ(parseText(*parser, "T B { v = ; }"), 0);
  // Neither failed parse leaves its B behind, and A keeps its value.
  EXPECT_EQ(listed(*parser, 0), (List{"A"}));
  EXPECT_EQ(valueOf(*parser, "A", "v").number(), 1);
  // Success does not clear the status text, so the return value is what tells whether a parse went
  // well.
  ASSERT_EQ(parseText(*parser, "T C { v = 2; }"), 1);
  EXPECT_STREQ(parser->getParseInfo().text.c_str(), "Token \";\" not recognized as valid token"); // kept on success
}

TEST(Parser, SameNamesOfOtherTypesAndRemoval) {
  ParserPtr parser = makeParser();
  ASSERT_EQ(parseText(*parser, "T n { v = 1; } U n { v = 2; } T m { v = 3; }"), 1);
  // Two objects are called n. The lookup takes a name without a type and gives the one defined
  // first.
  EXPECT_STREQ(parser->findObject("n")->getType(), "T");
  EXPECT_EQ(parser->removeObject("n"), 1);
  EXPECT_EQ(parser->findObject("n"), nullptr); // the other object does not take the name over
  // The object U n is still counted, although no lookup by name reaches it any more.
  EXPECT_EQ(parser->getNumObjects(), 2);

  ParserPtr second = makeParser();
  ASSERT_EQ(parseText(*second, "T n { } U k { } T j { }"), 1);
  // A rename collides only with an object of the same type. The U object k may become n beside T
  // n, and the lookup still gives T n. The T object j is refused and keeps its old name.
  EXPECT_EQ(second->renameObject("k", "n"), 1); // another type may hold the name
  EXPECT_STREQ(second->findObject("n")->getType(), "T");
  EXPECT_EQ(second->renameObject("j", "n"), 0) << "T already holds n";
  EXPECT_NE(second->findObject("j"), nullptr);
  ASSERT_EQ(parseText(*second, "T z { }"), 1);
  // The name lookup has to follow a rename completely: the old name finds nothing, and the object
  // can be found and removed under the new one.
  EXPECT_EQ(second->renameObject("z", "zz"), 1);
  EXPECT_EQ(second->findObject("z"), nullptr);
  EXPECT_NE(second->findObject("zz"), nullptr);
  EXPECT_EQ(second->removeObject("zz"), 1);
  EXPECT_EQ(second->findObject("zz"), nullptr);
}

TEST(Parser, RemovedTargetsUnbindTheirReferences) {
  ParserPtr parser = makeParser();
  ASSERT_EQ(parseText(*parser, "T a { v = 4; } T b { w = a.v + 1; }"), 1);
  EXPECT_EQ(valueOf(*parser, "b", "w").number(), 5);
  EXPECT_EQ(parser->removeObject("a"), 1);
  // The new object also has a property v, with the value 9. If b.w still pointed at the released
  // node, it could evaluate to 9 + 1 = 10 here instead of reporting the lost reference.
  ASSERT_EQ(parseText(*parser, "T c { v = 9; q = 1; }"), 1); // reuses the released nodes
  // The message still gives the target as it was written, although the object is gone.
  EXPECT_EQ(evaluationError(*parser, "b", "w"), "Property \"w\": Unresolved reference to a.v");
}

TEST(Parser, LaterParsesBindToMergedObjects) {
  ParserPtr parser = makeParser();
  parser->setTime(0, 0);
  ASSERT_EQ(parseText(*parser, "T a { v = 1; }"), 1);
  parser->setTime(0, 10);
  // The second definition of a merges into the object from the first parse, and the reference in b
  // must end up on the merged property. That one blends 1 at time 0 and 3 at time 10 to 2 at time
  // 5; bound to the new definition alone, b.w would give 3.
  ASSERT_EQ(parseText(*parser, "T a { v = 3; } T b { w = a.v; }"), 1);
  EXPECT_EQ(valueOf(*parser, "b", "w", 5.0).number(), 2);
  ASSERT_EQ(parseText(*parser, "T d { v = 0; x = 0; y = 0; }"), 1); // node reuse must not disturb b.w
  EXPECT_EQ(valueOf(*parser, "b", "w", 10.0).number(), 3);

  struct Refs final : ZnUtils::EnumRefCallback {
    std::vector<std::string> from;
    int process(ZnUtils::Object *o, ZnUtils::Property *p) override {
      from.push_back(std::string(o->getName()) + "." + p->getName());
      return 1;
    }
  } refs;
  ZnUtils::Property *v = parser->findObject("a")->findProperty("v");
  // The merge must carry over the reference made in the second parse exactly once.
  EXPECT_EQ(v->enumReferences(&refs), 1);
  EXPECT_EQ(refs.from, (List{"b.w"}));
}

TEST(Parser, ReferrersAreListedNewestFirst) {
  ParserPtr parser = makeParser();
  // Each use in an expression is a reference of its own, so x, which reads a.v twice, is listed
  // twice: 1 for w, 2 for x and 1 for y make 4.
  ASSERT_EQ(parseText(*parser, "T a { v = 1; } T b { w = a.v; x = a.v + a.v; } T c { y = a.v; }"), 1);
  struct Refs final : ZnUtils::EnumRefCallback {
    std::vector<std::string> from;
    int process(ZnUtils::Object *o, ZnUtils::Property *p) override {
      from.push_back(std::string(o->getName()) + "." + p->getName());
      return 1;
    }
  } refs;
  ZnUtils::Property *v = parser->findObject("a")->findProperty("v");
  EXPECT_EQ(v->enumReferences(&refs), 4);
  EXPECT_EQ(refs.from, (List{"c.y", "b.x", "b.x", "b.w"}));
}

TEST(Parser, ObjectCallbackRenamesAndSkips) {
  // Receives the type and the name of each object and may change the name in place. The name is
  // recorded before the change, so seen holds the names as written in the text. A result of 0
  // marks the object as skipped.
  struct Rename final : ZnUtils::ParseObjCallback {
    int process(const ZnUtils::CharString &type, ZnUtils::CharString &name, ZnUtils::Object *) override {
      seen.push_back(std::string(type.c_str()) + ":" + name.c_str());
      if (name == "m")
        name = "m2";
      if (name == "taken")
        name = "other";
      return name == "skip" ? 0 : 1;
    }
    std::vector<std::string> seen;
  } callback;
  ParserPtr parser = makeParser();
  // r refers to m in three forms: a property with a dot, the object itself and a property with a
  // double colon. All are written with the old name and must follow the rename to m2.
  ASSERT_EQ(parseText(*parser, "T m { v = 2; } T r { a = m.v; b = m; c = m::v * 1; } T skip { } T other { } "
                               "T taken { }",
                      &callback),
            1);
  EXPECT_EQ(callback.seen, (List{"T:m", "T:r", "T:skip", "T:other", "T:taken"}));
  EXPECT_EQ(parser->findObject("m"), nullptr);
  ASSERT_NE(parser->findObject("m2"), nullptr);
  EXPECT_EQ(valueOf(*parser, "r", "a").number(), 2);
  EXPECT_EQ(valueOf(*parser, "r", "b").object(), parser->findObject("m2"));
  EXPECT_EQ(valueOf(*parser, "r", "c").number(), 2);
  // A skipped object stays in the parser and can be found; just its flag differs.
  EXPECT_EQ(parser->findObject("skip")->isSkipped(), 1);
  EXPECT_EQ(parser->findObject("m2")->isSkipped(), 0);
  EXPECT_NE(parser->findObject("taken"), nullptr) << "a rename onto a held name is refused";

  // References written in an earlier parse keep the old name.
  ASSERT_EQ(parseText(*parser, "T m { v = 7; }", &callback), 1);
  EXPECT_EQ(valueOf(*parser, "r", "b").object(), parser->findObject("m2"));
}

TEST(Parser, PropertyHandles) {
  ParserPtr parser = makeParser();
  ASSERT_EQ(parseText(*parser, "T o { a = 1; b = \"s\"; c = Vector(1, 2, 3) - 1; }"), 1);
  ZnUtils::Object *o = parser->findObject("o");
  // The 5 is a marker: it shows that a failed lookup or evaluation leaves the caller's value
  // alone.
  Value v(5.0);
  EXPECT_EQ(o->getPropertyValue("none", v, 0), 0);
  EXPECT_EQ(v.number(), 5); // untouched
  // An unknown name is reported by the 0 result alone and is not recorded as an error of the
  // object.
  EXPECT_TRUE(o->getParseInfo().text.empty());

  // Subtracting a number from a vector passes the parser and fails on evaluation. The object then
  // holds the message together with the line of the definition.
  EXPECT_EQ(o->getPropertyValue("c", v, 0), 0);
  ZnUtils::ParseInfo info = o->getParseInfo();
  EXPECT_STREQ(info.text.c_str(), "Property \"c\": Unable to subtract.");
  EXPECT_EQ(info.line, 1);
  EXPECT_EQ(v.number(), 5);

  struct Count final : ZnUtils::EnumPropCallback {
    std::vector<std::string> names;
    int result = 1;
    int process(ZnUtils::Property *p) override {
      names.push_back(p->getName());
      return result;
    }
  } count;
  EXPECT_EQ(o->enumProperties(&count), 3);
  EXPECT_EQ(count.names, (List{"a", "b", "c"}));
  // A 0 result ends the enumeration after the first property, which is still counted.
  count.result = 0;
  EXPECT_EQ(o->enumProperties(&count), 1);

  ZnUtils::Property *a = o->findProperty("a");
  // Property names are case-sensitive.
  EXPECT_EQ(o->findProperty("A"), nullptr);
  EXPECT_EQ(a->getKeyTime(0), 0.0);
  // One plain definition makes no key, and asking for the time of key 0 still gives 0.0.
  EXPECT_EQ(a->getNumKeys(), 0);
  // A new value need not have the type of the parsed one: the number becomes a vector and then an
  // object id. A string is refused with 0, and the property evaluates to UNKNOWN afterwards, so
  // the id 77 does not survive the refused call.
  EXPECT_EQ(a->setValue(Value(1.0, 2.0, 3.0)), 1);
  EXPECT_EQ(ZnUtils::formatValue(valueOf(*parser, "o", "a")), "Vector(1, 2, 3)");
  EXPECT_EQ(a->setValue(Value::makeObjectId(77)), 1);
  EXPECT_EQ(valueOf(*parser, "o", "a").objectId(), 77u);
  EXPECT_EQ(a->setValue(Value::makeString("x")), 0);
  EXPECT_EQ(valueOf(*parser, "o", "a").getType(), Value::UNKNOWN);
}

TEST(Parser, NullCallbacksAndNamesFindNothing) {
  ParserPtr parser = makeParser();
  // The reference from p.b matters: o.a has a referrer, so the 0 from enumReferences below is due
  // to the null callback and not to an empty list. The same holds for the enumerations of objects
  // and properties, which would have something to visit.
  ASSERT_EQ(parseText(*parser, "T o { a = 1; } T p { b = o.a; }"), 1);
  ZnUtils::Object *o = parser->findObject("o");
  ASSERT_NE(o, nullptr);
  Value v(5.0);
  EXPECT_EQ(parser->enumObjects(nullptr, 0), 0);
  EXPECT_EQ(o->enumProperties(nullptr), 0);
  EXPECT_EQ(o->findProperty("a")->enumReferences(nullptr), 0);
  EXPECT_EQ(parser->findObject(nullptr), nullptr);
  EXPECT_EQ(o->findProperty(nullptr), nullptr);
  EXPECT_EQ(o->getPropertyValue(nullptr, v, 0), 0);
  EXPECT_EQ(v.number(), 5);
  EXPECT_EQ(parser->removeObject(nullptr), 0);
  EXPECT_EQ(parser->renameObject(nullptr, "q"), 0);
  EXPECT_EQ(parser->getNumObjects(), 2);
}

TEST(Parser, StreamsAndClearing) {
  ParserPtr parser = makeParser();
  // Static storage keeps the characters alive for the whole test, longer than the parser and the
  // values it holds.
  static char text[] = "T s { v = 'long string kept in the stream'; l = ListIntHex(\"01000000\"); }";
  auto *stream = new ZnUtils::PBufStream();
  stream->setBuffer(text, static_cast<int64_t>(std::strlen(text)));
  ASSERT_EQ(parser->parseStream(stream, nullptr, nullptr, nullptr, 0), 1) << parser->getParseInfo().text.c_str();
  // The hex text lists the bytes with the least significant one first, so 01 00 00 00 is the
  // integer 1.
  EXPECT_EQ(valueOf(*parser, "s", "l").intList()[0], 1);
  // After clear() the parser can be used again, and the next enumeration holds nothing of the old
  // scene.
  parser->clear();
  EXPECT_EQ(parser->getNumObjects(), 0);
  EXPECT_EQ(parser->findObject("s"), nullptr);
  ASSERT_EQ(parseText(*parser, "T t { }"), 1);
  EXPECT_EQ(listed(*parser, 0), (List{"t"}));
  // No stream: a failed parse that keeps the objects.
  EXPECT_EQ(parser->parseStream(nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_STREQ(parser->getParseInfo().text.c_str(), "No stream to parse");
  EXPECT_EQ(listed(*parser, 0), (List{"t"}));
}

// Objects with many properties are searched through a name index, small ones
// along their chain: both sizes must merge, resolve and look up alike.
TEST(Parser, ManyPropertiesMergeAndResolveLikeFew) {
  for (int count : {3, 40}) {
    SCOPED_TRACE(count);
    std::string text = "T big {";
    for (int i = 0; i < count; ++i)
      text += " p" + std::to_string(i) + " = " + std::to_string(i) + ";";
    // The second p1 is in the same object at the same time, so it must not raise the property
    // count; big.p1 gives 100 instead of 1.
    text += " p1 = 100; }"; // same definition time: replaces p1
    text += " T user { first = big.p0; last = big.p" + std::to_string(count - 1) + "; second = big.p1; }";
    ParserPtr parser = makeParser();
    parser->setTime(0, 0);
    ASSERT_EQ(parseText(*parser, text), 1) << parser->getParseInfo().text.c_str();
    ZnUtils::Object *big = parser->findObject("big");
    EXPECT_EQ(big->getNumProperties(), count);
    EXPECT_EQ(valueOf(*parser, "user", "second").number(), 100);
    EXPECT_EQ(valueOf(*parser, "user", "last").number(), count - 1);
    EXPECT_EQ(big->findProperty("P0"), nullptr);
    EXPECT_EQ(parseText(*parser, "T bad { v = big.nope; }"), 0); // earlier parses are not referable anyway
    // big is defined again, without properties, so that the reference gets past the object lookup
    // and fails on the property. Without this the parse would fail on big itself, as in the line
    // before.
    EXPECT_EQ(parseText(*parser, "T big { } T bad { v = big.nope; }"), 0);
    EXPECT_STREQ(parser->getParseInfo().text.c_str(), "Could not find nope property of object big");

    // A later parse at another time merges into the indexed object.
    parser->setTime(0, 10);
    // big keeps its identity through the merge, so the pointer taken before this parse is still
    // used below. p0 gains a second key and extra is new, which raises the count by one.
    ASSERT_EQ(parseText(*parser, "T big { p0 = 10; extra = 5; } T user2 { e = big.extra; z = big.p0; }"), 1);
    EXPECT_EQ(big->getNumProperties(), count + 1);
    EXPECT_EQ(valueOf(*parser, "big", "p0", 5.0).number(), 5); // interpolated between the two definitions
    EXPECT_EQ(valueOf(*parser, "big", "extra").number(), 5);
    EXPECT_EQ(valueOf(*parser, "user2", "z", 10.0).number(), 10);
    ZnUtils::Property *p0 = big->findProperty("p0");
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->getNumKeys(), 2);

    // Released nodes are reused without their old names.
    ASSERT_EQ(parser->removeObject("big"), 1);
    ASSERT_EQ(parseText(*parser, "T small { q = 1; }"), 1);
    ZnUtils::Object *small = parser->findObject("small");
    EXPECT_EQ(small->findProperty("p0"), nullptr);
    EXPECT_EQ(small->getNumProperties(), 1);
  }
}

// A source error at the very first character (an include on the first line
// that names no file) leaves the parse before the grammar runs: the status
// takes its text with line 0 and keeps the file name it had.
TEST(Parser, FailureBeforeTheFirstTokenKeepsTheFileName) {
  ScratchDir dir;
  dir.write("bad.znscene", "T A {\n v = ; }\n");
  dir.write("first.znscene", "#include \"missing.znscene\"\nT B { }\n");
  ParserPtr parser = makeParser();
  const std::string bad = dir.file("bad.znscene");
  // This failure is wanted: it leaves a file name and a line other than 0 in the status, so the
  // next failure can show which of the two it replaces.
  ASSERT_EQ(parser->parseFile(bad.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(parser->getParseInfo().line, 2);
  const std::string before = parser->getParseInfo().fileName.c_str();

  const std::string first = dir.file("first.znscene");
  ASSERT_EQ(parser->parseFile(first.c_str(), nullptr, nullptr), 0);
  const ZnUtils::ParseInfo info = parser->getParseInfo();
  EXPECT_EQ(info.line, 0);
  EXPECT_EQ(std::string(info.fileName.c_str()), before);
  EXPECT_NE(std::string(info.text.c_str()).find("missing.znscene"), std::string::npos) << info.text.c_str();
}

// The text forms catch no exception of the language: a source error at the
// first character reaches the caller, where a file form returns 0.
TEST(Parser, TextFormsPassSourceErrorsOn) {
  ParserPtr parser = makeParser();
  EXPECT_THROW(parseText(*parser, "#bogus\nT A { }\n"), ZnUtils::Exception);
  auto *stream = new ZnUtils::PBufStream();
  static const char text[] = "#bogus\nT A { }\n";
  // sizeof includes the terminating zero, which is not part of the scene text. The cast is needed
  // because setBuffer takes a pointer to writable characters.
  stream->setBuffer(const_cast<char *>(text), sizeof text - 1);
  EXPECT_THROW(parser->parseStream(stream, nullptr, nullptr, nullptr, 0), ZnUtils::Exception);
  ScratchDir dir;
  const std::string file = dir.write("bogus.znscene", "#bogus\nT A { }\n");
  EXPECT_EQ(parser->parseFile(file.c_str(), nullptr, nullptr), 0);
  EXPECT_EQ(parser->getParseInfo().line, 0);
  // Errors met while the grammar reads are 0 results in every form.
  EXPECT_EQ(parseText(*parser, "T A { v = ; }"), 0);
}
