#pragma once
// The three serialization back ends a stored form goes through in the
// round-trip tests: write with one, read the result back with its reader.

#include <functional>
#include <string>

#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/XmlSerialization.h"

namespace NorixTest {

enum class BackEnd { Binary, Xml, SimpleText };
inline constexpr BackEnd kBackEnds[] = {BackEnd::Binary, BackEnd::Xml, BackEnd::SimpleText};

inline const char* backEndName(BackEnd backEnd) {
    switch (backEnd) {
    case BackEnd::Binary: return "binary";
    case BackEnd::Xml: return "XML";
    case BackEnd::SimpleText: return "simple text";
    }
    return "?";
}

/// Writes through the back end and hands the stored bytes (or text) to the
/// reader of the same back end; `prepare` may add decorators to both.
inline void roundTrip(BackEnd backEnd, const std::function<void(Norix::ISerializer&)>& write,
                      const std::function<void(Norix::IDeserializer&)>& read) {
    using namespace Norix;
    switch (backEnd) {
    case BackEnd::Binary: {
        Io::ArrayOutputStream out;
        {
            BinarySerializer serializer(out);
            write(serializer);
        }
        Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
        BinaryDeserializer deserializer(in, int64_t(out.data().size()));
        read(deserializer);
        return;
    }
    case BackEnd::Xml: {
        Io::ArrayOutputStream out;
        {
            XmlSerializer serializer(out, String(u"stored"));
            write(serializer);
            serializer.finalize();
        }
        Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
        XmlDeserializer deserializer(in);
        read(deserializer);
        return;
    }
    case BackEnd::SimpleText: {
        SimpleTextSerializer serializer;
        write(serializer);
        SimpleTextDeserializer deserializer(serializer.getResult());
        read(deserializer);
        return;
    }
    }
}

} // namespace NorixTest
