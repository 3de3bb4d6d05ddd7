#pragma once
// Test support of the value tests: the library started (with its built-in
// value types), an object type with a nested object, and value shortcuts.

#include "NorixLib/model/dataObjects/types/tests/TypesTestSupport.h"
#include "NorixLib/model/dataObjects/values/ValueObject.h"
#include "NorixLib/testing/ObjectTypeBuilder.h"

namespace NorixTest {

class ValuesTest : public TypesTest {
protected:
    void SetUp() override {
        TypesTest::SetUp();
        using Norix::String;
        // Outer {n: int32, f: flt32, in: Inner {a: int32, b: int32}}
        inner = makeObjectType(String(u"Inner"), {{String(u"a"), type(u"int32")}, {String(u"b"), type(u"int32")}});
        outer = makeObjectType(String(u"Outer"),
                               {{String(u"n"), type(u"int32")}, {String(u"f"), type(u"flt32")}, {String(u"in"), inner}});
    }
    void TearDown() override {
        inner = nullptr;
        outer = nullptr;
        TypesTest::TearDown();
    }

    Norix::DataObjects::ValueObject int32(int32_t value) {
        return Norix::DataObjects::ValueObject(Norix::DataObjects::SourceVariableReference{type(u"int32").get(), &value});
    }
    Norix::DataObjects::PropertyPath at(const char16_t* text) { return path(*outer, text); }
    int32_t readInt(const Norix::DataObjects::ValueObject& value, const char16_t* text) {
        int32_t result = -1;
        value.storeValue({type(u"int32").get(), &result}, at(text));
        return result;
    }
    void writeInt(Norix::DataObjects::ValueObject& value, const char16_t* text, int32_t number) {
        value.setValue(int32(number), at(text));
    }

    Norix::SharedPtr<Norix::DataObjects::ObjectDefinition> inner, outer;
};

} // namespace NorixTest
