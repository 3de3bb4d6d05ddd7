#pragma once
// Test support of the data-object type tests: the library started for each
// test (a fresh type database with the built-in value types), and the usual
// shortcuts.

#include <gtest/gtest.h>

#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/model/dataObjects/native/builtin/BuiltInValueOperations.h"
#include "NorixLib/model/dataObjects/native/builtin/TypeRegistration.h"

namespace NorixTest {

class TypesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Norix::Lib::startup();
    }
    void TearDown() override { Norix::Lib::shutdown(); }

    static Norix::SharedPtr<Norix::DataObjects::TypeDefinition> type(const char16_t* name) {
        return Norix::DataObjects::TypeDatabase::lookupTypeDefinition(Norix::String(name));
    }
};

/// An unregistered value type of native type T under `name`.
template <class T>
Norix::SharedPtr<Norix::DataObjects::TypeDefinition> makeValueType(const char16_t* name) {
    return Norix::DataObjects::Detail::makeValueTypeDefinition<T>(Norix::String(name));
}

inline std::string utf8(const Norix::String& text) { return text.toStdString(); }

/// The message of the Exception `action` throws ("" when it throws none).
template <class Action>
std::string messageOf(Action&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return utf8(Norix::exceptionToString(e));
    }
    return "";
}

} // namespace NorixTest
