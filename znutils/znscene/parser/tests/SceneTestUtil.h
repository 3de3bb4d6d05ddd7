#pragma once
// Helpers shared by the scene language tests: parsing texts and files into a
// parser, evaluating a property, and scratch folders.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "znutils/testing/TempDir.h"
#include "znutils/znscene/parser/Exceptions.h"
#include "znutils/znscene/parser/Parser.h"

namespace ZnSceneTest {

using ParserPtr = std::unique_ptr<ZnUtils::Parser, void (*)(ZnUtils::Parser *)>;

inline ParserPtr makeParser() { return ParserPtr(ZnUtils::createParser(), ZnUtils::destroyParser); }

/// Parses the text into the parser; the text is kept alive by the parser.
inline int parseText(ZnUtils::Parser &parser, const std::string &text, ZnUtils::ParseObjCallback *callback = nullptr,
                     const char *affix = nullptr, int suffix = 0) {
  return parser.parseBuffer(ZnUtils::CharString(text.c_str()), nullptr, callback, affix, suffix);
}

/// Value of object.property at a time; fails the test when it cannot be read.
inline ZnUtils::Value valueOf(ZnUtils::Parser &parser, const char *object, const char *property, double time = 0.0,
                              int hold = 0) {
  ZnUtils::Value v;
  ZnUtils::Object *o = parser.findObject(object);
  EXPECT_NE(o, nullptr) << object;
  if (!o)
    return v;
  ZnUtils::Property *p = o->findProperty(property);
  EXPECT_NE(p, nullptr) << property;
  if (!p)
    return v;
  EXPECT_EQ(p->getValue(v, time, hold), 1) << p->getParseInfo().text.c_str();
  return v;
}

/// The error text of evaluating object.property (empty when it succeeds).
inline std::string evaluationError(ZnUtils::Parser &parser, const char *object, const char *property,
                                   double time = 0.0) {
  ZnUtils::Object *o = parser.findObject(object);
  if (!o)
    return "no object";
  ZnUtils::Property *p = o->findProperty(property);
  if (!p)
    return "no property";
  ZnUtils::Value v;
  if (p->getValue(v, time, 0))
    return "";
  return p->getParseInfo().text.c_str();
}

/// A fresh folder under the test temp directory, removed afterwards.
class ScratchDir : public ZnTest::TempDir {
public:
  ScratchDir() : ZnTest::TempDir("znscene_test") {}
};

} // namespace ZnSceneTest
