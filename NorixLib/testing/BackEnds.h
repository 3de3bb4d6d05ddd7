#pragma once
// Test helper: what one serialization back end (binary, XML, simple text)
// writes, read back by the reader of the same back end. Stored-form tests
// run every value through all three.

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

inline const char* backEndName(BackEnd backEnd) {
    switch (backEnd) {
    case BackEnd::Binary: return "binary";
    case BackEnd::Xml: return "XML";
    case BackEnd::SimpleText: return "simple text";
    }
    return "?";
}

/// How the reading side is checked and decorated.
struct ReadChecks {
    /// Every stored byte (binary) or unit (simple text) is read, and the
    /// XML reader is finalized (which reports what was left unread).
    bool readsEverything = false;
    /// Attached to the reader when given.
    Norix::Io::ISerializationLogger* logger = nullptr;
};

/// Writes through the back end and hands what it stored to the reader of
/// the same back end. Gives what the checks found left unread (empty when
/// nothing was, or nothing was checked).
inline std::string roundTrip(BackEnd backEnd, const std::function<void(Norix::ISerializer&)>& write,
                      const std::function<void(Norix::IDeserializer&)>& read, const ReadChecks& checks = {}) {
    using namespace Norix;
    const auto attach = [&](IDeserializer& in) {
        if (checks.logger != nullptr) {
            in.contexts().attach<Io::ISerializationLogger>(checks.logger);
        }
    };
    switch (backEnd) {
    case BackEnd::Binary: {
        Io::ArrayOutputStream out;
        {
            BinarySerializer serializer(out);
            write(serializer);
        }
        Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
        BinaryDeserializer deserializer(in, int64_t(out.data().size()));
        attach(deserializer);
        read(deserializer);
        if (checks.readsEverything && deserializer.budget() != 0) {
            return std::to_string(deserializer.budget()) + " stored bytes left unread";
        }
        return {};
    }
    case BackEnd::Xml: {
        Io::ArrayOutputStream out;
        {
            XmlSerializer serializer(out, String(u"value"));
            write(serializer);
            serializer.finalize();
        }
        Io::MemoryInputStream in(out.data().data(), int64_t(out.data().size()));
        XmlDeserializer deserializer(in);
        attach(deserializer);
        read(deserializer);
        if (checks.readsEverything) {
            deserializer.finalize();
        }
        return {};
    }
    case BackEnd::SimpleText: {
        SimpleTextSerializer serializer;
        write(serializer);
        SimpleTextDeserializer deserializer(serializer.getResult());
        attach(deserializer);
        read(deserializer);
        if (checks.readsEverything && deserializer.hasMoreData()) {
            return "text left unread in " + serializer.getResult().toStdString();
        }
        return {};
    }
    }
    return "unknown back end";
}

/// Writes `value` with its serialization and reads it into `read`; gives
/// what was left unread (empty when everything stored was read).
template <class T>
[[nodiscard]] std::string roundTrip(BackEnd backEnd, T value, T& read, Norix::Io::ISerializationLogger* logger = nullptr) {
    using namespace Norix;
    return roundTrip(
        backEnd,
        [&](ISerializer& out) {
            SerializationVisitor writer(out);
            defineSerialization(writer, value);
        },
        [&](IDeserializer& in) {
            SerializationVisitor reader(in);
            defineSerialization(reader, read);
        },
        ReadChecks{true, logger});
}

} // namespace NorixTest
