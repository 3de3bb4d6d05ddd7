/*
 * Lets the verbs look up a type by name, hold a value of it and convert that value to and from
 * simple text. Library starts the library and shuts it down again with its own lifetime, so it
 * must outlive the types and values in use.
 */
#include "ProbeValues.h"

#include <cstdio>
#include <cstring>

#include "NorixLib/common/Exception.h"
#include "NorixLib/common/Lib.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/model/dataObjects/types/TypeDatabase.h"
#include "ProbeOutput.h"

namespace NorixProbe {

using Norix::String;
using namespace Norix::DataObjects;

Library::Library() { Norix::Lib::startup(); }
Library::~Library() { Norix::Lib::shutdown(); }

int refuse(const String& message) {
    std::fprintf(stderr, "%s\n", message.toStdString().c_str());
    return 1;
}

// The type allocates the value and must also dispose of it, so the shared pointer keeps the type
// alive until the destructor has run.
Value::Value(const Norix::SharedPtr<TypeDefinition>& type) : m_type(type), m_value(type->allocValue(nullptr)) {}
Value::~Value() { m_type->disposeValue(m_value); }

String simpleText(const TypeDefinition& type, const void* value) {
    Norix::SimpleTextSerializer serializer;
    type.serializeValue(value, serializer);
    return serializer.getResult();
}

void readSimpleText(const TypeDefinition& type, void* value, const char* text) {
    // "default" leaves the value untouched, so the caller must pass one that is already
    // initialised.
    if (std::strcmp(text, "default") == 0) {
        return;
    }
    Norix::SimpleTextDeserializer deserializer(fromUtf8(text));
    type.deserializeValue(value, deserializer);
    // Deserializing may end before the text does; the rest is refused rather than ignored. The
    // value has already been written when this throws.
    if (deserializer.hasMoreData()) {
        throw Norix::Exception(String(u"Unexpected text after the value: ")
                               << deserializer.getRemainingData().view().quoted() << u".");
    }
}

// An unknown name gives a null pointer and fills in the error; on success the error keeps its
// former content.
Norix::SharedPtr<TypeDefinition> findType(const char* name, String& error) {
    const String text = fromUtf8(name);
    Norix::SharedPtr<TypeDefinition> type = TypeDatabase::lookupTypeDefinition(text);
    if (!type) {
        error = String(u"Unknown type ") << text.view().quoted() << u".";
    }
    return type;
}

} // namespace NorixProbe
