#pragma once
// Test helper: a value written through each stored back end (binary, XML,
// simple text) and read back into a value the caller starts from, with an
// optional serialization logger on the reading side.

#include <functional>
#include <string>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SerializationLogger.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/XmlSerialization.h"

namespace NorixTest {

enum class BackEnd { Binary, Xml, SimpleText };
inline constexpr BackEnd kBackEnds[] = {BackEnd::Binary, BackEnd::Xml, BackEnd::SimpleText};

inline const char* nameOf(BackEnd backEnd) {
    switch (backEnd) {
    case BackEnd::Binary:
        return "binary";
    case BackEnd::Xml:
        return "xml";
    case BackEnd::SimpleText:
        return "simple text";
    }
    return "?";
}

/// Writes `value` and reads it into `read`; the logger, when given, is
/// attached to the reader.
template <class T>
void roundTrip(BackEnd backEnd, T value, T& read, Norix::Io::ISerializationLogger* logger = nullptr) {
    using namespace Norix;
    const auto attach = [&](IDeserializer& in) {
        if (logger != nullptr) {
            in.contexts().attach<Io::ISerializationLogger>(logger);
        }
    };
    if (backEnd == BackEnd::SimpleText) {
        SimpleTextSerializer out;
        SerializationVisitor writer(out);
        defineSerialization(writer, value);
        SimpleTextDeserializer in(out.getResult());
        attach(in);
        SerializationVisitor reader(in);
        defineSerialization(reader, read);
        EXPECT_FALSE(in.hasMoreData()) << out.getResult().toStdString();
        return;
    }
    Io::ArrayOutputStream stream;
    if (backEnd == BackEnd::Binary) {
        BinarySerializer out(stream);
        SerializationVisitor writer(out);
        defineSerialization(writer, value);
    } else {
        XmlSerializer out(stream, String(u"value"));
        SerializationVisitor writer(out);
        defineSerialization(writer, value);
        out.finalize();
    }
    const auto data = stream.data();
    Io::MemoryInputStream input(data.data(), int64_t(data.size()));
    if (backEnd == BackEnd::Binary) {
        BinaryDeserializer in(input, int64_t(data.size()));
        attach(in);
        SerializationVisitor reader(in);
        defineSerialization(reader, read);
        EXPECT_EQ(in.budget(), 0);
    } else {
        XmlDeserializer in(input);
        attach(in);
        SerializationVisitor reader(in);
        defineSerialization(reader, read);
        in.finalize();
    }
}

} // namespace NorixTest
