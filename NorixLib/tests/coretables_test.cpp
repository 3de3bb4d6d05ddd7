// Tables of the foundation, string, thread, geometry, utility and files
// layers held as data, row by row: enumeration values and flags, the media
// types' texts, and the slot order of the virtual interfaces (read from the
// member pointers, which name a virtual operation by its slot).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "NorixLib/common/Assert.h"
#include "NorixLib/geometry/Fft.h"
#include "NorixLib/io/ReadChar.h"
#include "NorixLib/io/Serialization.h"
#include "NorixLib/io/VirtualFileSystem.h"
#include "NorixLib/io/XmlSerialization.h"
#include "NorixLib/string/StringUtils.h"
#include "NorixLib/thread/Thread.h"
#include "NorixLib/thread/ThreadUtils.h"
#include "NorixLib/utility/ContentType.h"
#include "NorixLib/utility/VersionInfo.h"

using namespace Norix;

namespace {

/// The vtable slot a pointer to a virtual member names (the Itanium C++ ABI
/// stores the slot's byte offset plus one).
template <class M>
int64_t slotOf(M member) {
    // In this ABI a pointer to a member function is two words, the function word and the
    // adjustment of this; another layout stops the build here.
    static_assert(sizeof(M) == 2 * sizeof(uintptr_t));
    uintptr_t words[2];
    // A member pointer cannot be cast to an integer, so its bytes are copied out instead.
    std::memcpy(words, &member, sizeof words);
    // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value. After a failure here the returned number means nothing.
    EXPECT_EQ(words[0] & 1, 1u) << "not a virtual operation";
    // With 8-byte pointers, slot 2 lies at byte offset 16 and is stored as 17; (17 - 1) / 8 gives
    // 2 again.
    return int64_t((words[0] - 1) / sizeof(void*));
}

} // namespace

// The expected numbers are written out as literals, so renumbering an enumerator fails its row
// instead of moving both sides together.
TEST(CoreTables, EnumerationValuesAndFlags) {
    // Everything is converted to int64_t, which lets scoped enumerations, flags and the stack size
    // share one table.
    const struct {
        const char* name;
        int64_t value;
        int64_t expected;
    } rows[] = {
        {"ReadChar::TranslateLineEnds", int64_t(Io::ReadChar::TranslateLineEnds), 1},
        {"ReadChar::BigEndian", int64_t(Io::ReadChar::BigEndian), 2},
        {"EllipsisPosition::Middle", int64_t(EllipsisPosition::Middle), 0},
        {"EllipsisPosition::End", int64_t(EllipsisPosition::End), 1},
        {"TimestampFormat::Date", int64_t(TimestampFormat::Date), 1},
        {"TimestampFormat::Time", int64_t(TimestampFormat::Time), 2},
        {"ExecuteMainThread::Deferred", int64_t(ExecuteMainThread::Deferred), 1},
        {"ExecuteMainThread::Reentrant", int64_t(ExecuteMainThread::Reentrant), 2},
        {"AssertHandlerScope::AllThreads", int64_t(AssertHandlerScope::AllThreads), 0},
        {"AssertHandlerScope::CurrentThread", int64_t(AssertHandlerScope::CurrentThread), 1},
        {"FftComputationFlag::Parallel", int64_t(FftComputationFlag::Parallel), 1},
        {"FftComputationFlag::DoublePrecision", int64_t(FftComputationFlag::DoublePrecision), 2},
        {"VersionInfo::Daily", int64_t(VersionInfo::Daily), 0x10},
        {"VersionInfo::ReleaseCandidate", int64_t(VersionInfo::ReleaseCandidate), 0x20},
        {"VersionInfo::Release", int64_t(VersionInfo::Release), 0x30},
        {"VersionInfo::Format::Descriptive", int64_t(VersionInfo::Format::Descriptive), 0},
        {"VersionInfo::Format::Numeric", int64_t(VersionInfo::Format::Numeric), 1},
        {"XmlSerializer::Option::WriteDeclaration", int64_t(XmlSerializer::Option::WriteDeclaration), 1},
        {"XmlSerializer::Option::Indent", int64_t(XmlSerializer::Option::Indent), 2},
        {"XmlSerializer::Option::KeepEmptyValues", int64_t(XmlSerializer::Option::KeepEmptyValues), 4},
        {"Thread::Params stack size", int64_t(Thread::Params{}.stackSize), 1048576},
    };
    // EXPECT continues after a mismatch, so one run reports every wrong row by its name.
    for (const auto& row : rows) EXPECT_EQ(row.value, row.expected) << row.name;
}

// A text's position in the array is the numeric value of its media type, so the order of the list
// is part of what is tested.
TEST(CoreTables, MediaTypeTexts) {
    const char* const texts[] = {"application", "audio", "font", "image", "model", "text", "video"};
    for (int32_t i = 0; i < 7; ++i) {
        const Io::ContentType type(Io::ContentType::MediaType(i), u"x");
        // Checks the way from number to text: value 0 with subtype "x" must give "application/x",
        // value 6 "video/x".
        EXPECT_EQ(type.text().toStdString(), std::string(texts[i]) + "/x") << i;
        // ASSERT, because the next line dereferences the optional result; an empty one ends the
        // test here.
        ASSERT_TRUE(type.getMediaType().hasValue()) << i;
        EXPECT_EQ(int32_t(*type.getMediaType()), i);
    }
    // 7 is one past the last media type in the table: the type's text is then empty, but the slash
    // and the subtype remain.
    EXPECT_EQ(Io::ContentType(Io::ContentType::MediaType(7), u"x").text().toStdString(), "/x");
}

// Each interface's operations in their slot order; slots 0 and 1 are the
// destructor's two entries.
TEST(CoreTables, VirtualSlotOrders) {
    using Vfs = Io::IVirtualFileSystem;
    // The array index is the expected slot less two: openForReading at index 0 belongs in slot 2,
    // getVfsId at index 6 in slot 8. Inserting an operation in the interface shifts those behind
    // it and fails their rows.
    const int64_t vfs[] = {slotOf(&Vfs::openForReading), slotOf(&Vfs::fileExists),   slotOf(&Vfs::fileId),
                           slotOf(&Vfs::fileSize),       slotOf(&Vfs::getFileTimeStamp), slotOf(&Vfs::getFiles),
                           slotOf(&Vfs::getVfsId)};
    // The bound is a literal in all three loops, so it has to grow with the array; otherwise an
    // added row goes unchecked.
    for (int64_t i = 0; i < 7; ++i) EXPECT_EQ(vfs[i], i + 2) << "IVirtualFileSystem operation " << i;

    // Passing a member's address to slotOf compiles only while its name is not overloaded, since
    // the template could not choose between overloads.
    const int64_t writer[] = {slotOf(&ISerializer::enterGroup),     slotOf(&ISerializer::enterBlock),
                              slotOf(&ISerializer::enterList),      slotOf(&ISerializer::exitGroup),
                              slotOf(&ISerializer::leaveGroup),     slotOf(&ISerializer::serializeBool),
                              slotOf(&ISerializer::serializeChar),  slotOf(&ISerializer::serializeInt),
                              slotOf(&ISerializer::serializeUInt),  slotOf(&ISerializer::serializeFloat),
                              slotOf(&ISerializer::serializeString), slotOf(&ISerializer::serializePtr)};
    for (int64_t i = 0; i < 12; ++i) EXPECT_EQ(writer[i], i + 2) << "ISerializer operation " << i;

    // The reader does not run parallel to the writer throughout: isEndOfGroup takes slot 7, where
    // the writer has serializeBool, so deserializeBool sits in slot 8 and later operations are one
    // further on too.
    const int64_t reader[] = {slotOf(&IDeserializer::enterGroup),       slotOf(&IDeserializer::enterBlock),
                              slotOf(&IDeserializer::enterList),        slotOf(&IDeserializer::exitGroup),
                              slotOf(&IDeserializer::leaveGroup),       slotOf(&IDeserializer::isEndOfGroup),
                              slotOf(&IDeserializer::deserializeBool),  slotOf(&IDeserializer::deserializeChar),
                              slotOf(&IDeserializer::deserializeInt),   slotOf(&IDeserializer::deserializeUInt),
                              slotOf(&IDeserializer::deserializeFloat), slotOf(&IDeserializer::deserializeString),
                              slotOf(&IDeserializer::deserializePtr)};
    // Thirteen operations fill slots 2 to 14, the last being deserializePtr.
    for (int64_t i = 0; i < 13; ++i) EXPECT_EQ(reader[i], i + 2) << "IDeserializer operation " << i;
}
