#pragma once
// What the verbs on typed values share: the library started for one verb,
// refusals on standard error, and values of a registered type read from and
// written as their simple text form.

#include "NorixLib/base/SharedPtr.h"
#include "NorixLib/model/dataObjects/types/TypeDefinition.h"
#include "NorixLib/string/String.h"

namespace NorixProbe {

/// Starts the library for the verb and stops it when the verb ends.
class Library {
public:
    Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();
};

/// Prints the library's message on standard error; returns 1.
int refuse(const Norix::String& message);

/// One value of a type in its own block, default-constructed; freed with it.
class Value {
public:
    explicit Value(const Norix::SharedPtr<Norix::DataObjects::TypeDefinition>& type);
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value();
    void* get() const noexcept { return m_value; }

private:
    Norix::SharedPtr<Norix::DataObjects::TypeDefinition> m_type;
    void* m_value;
};

Norix::String simpleText(const Norix::DataObjects::TypeDefinition& type, const void* value);
/// Reads the whole text (or keeps the value for "default"); text left over
/// is an error.
void readSimpleText(const Norix::DataObjects::TypeDefinition& type, void* value, const char* text);
/// The registered type of that name; null with `error` set otherwise.
Norix::SharedPtr<Norix::DataObjects::TypeDefinition> findType(const char* name, Norix::String& error);

} // namespace NorixProbe
