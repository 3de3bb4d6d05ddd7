/*
 * Checks the registry kept in files: a key is a folder below the store root, and its values are
 * lines of a `.values` file in that folder. The fixture points the store, which the whole process
 * shares, at a new temporary folder for each test. Most checks go through the path functions of
 * Registry, but some read or damage the files directly to pin down their mode, their line format
 * and what a write must leave alone. The observer tests record the calls that writes cause and
 * compare them with an expected list or count.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "NorixLib/platform/Registry.h"

using namespace Norix;
namespace Registry = Norix::WinApi::Registry;

namespace {

String s(const char* text) { return String::fromUtf8(text, '?'); }

// Every test starts with an empty store, so none can see the keys of another or depend on the
// order they run in.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/norix_registry_XXXXXX";
        // mkdtemp writes the final name into the array, so the name is copied only afterwards. If
        // it fails, the ASSERT keeps the test body from running.
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
        // This folder does not exist yet; the store has to make it when first written to.
        Registry::setStoreRoot(m_root + "/store");
    }
    void TearDown() override {
        // The store is moved off the folder before the folder is deleted.
        Registry::setStoreRoot("");
        const std::string command = "rm -rf '" + m_root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string m_root;
};

} // namespace

TEST_F(RegistryTest, RootsAndPaths) {
    // Short forms such as HKLM are not accepted, and the error repeats the whole path as it was
    // given.
    EXPECT_EQ(Registry::rootKey(s("HKLM/Software")).error().toStdString(),
              "HKLM/Software is not a valid registry root key");
    EXPECT_FALSE(Registry::openKey(s("HKLM/Software")).hasValue());
    // A root key opens although nothing has been created in the store, but it cannot itself be
    // created, as the check below shows.
    Optional<Registry::Key> root = Registry::openKey(s("HKEY_LOCAL_MACHINE"));
    ASSERT_TRUE(root.hasValue());
    EXPECT_EQ(root->path().toStdString(), "HKEY_LOCAL_MACHINE");
    EXPECT_FALSE(Registry::createKey(s("HKEY_CURRENT_USER")).hasValue());

    // createKey makes one level at a time and fails if the parent is missing, hence the three
    // steps that follow.
    EXPECT_FALSE(Registry::createKey(s("HKEY_CURRENT_USER/Software/A/B")).hasValue());
    ASSERT_TRUE(Registry::createKey(s("HKEY_CURRENT_USER/Software")).hasValue());
    ASSERT_TRUE(Registry::createKey(s("HKEY_CURRENT_USER/Software/A")).hasValue());
    Optional<Registry::Key> b = Registry::createKey(s("HKEY_CURRENT_USER/Software/A/B"));
    ASSERT_TRUE(b.hasValue());
    // Paths are reported with backslashes, whichever separator they were given with.
    EXPECT_EQ(b->path().toStdString(), "HKEY_CURRENT_USER\\Software\\A\\B");
    // The root's name is matched without regard to case, and both separators may be mixed in one
    // path.
    EXPECT_TRUE(Registry::keyExists(s("hkey_current_user\\Software/A/B")));

    // A sub-key created by a '/' path can be opened again by the same name.
    Optional<Registry::Key> a = Registry::openKey(s("HKEY_CURRENT_USER\\Software\\A"));
    ASSERT_TRUE(a.hasValue());
    // Unlike Registry::createKey, this accepts a path whose first part, C, was not created before.
    ASSERT_TRUE(a->createSubKey(s("C/D")).hasValue());
    EXPECT_TRUE(a->subKeyExists(s("C/D")));
    EXPECT_TRUE(a->subKeyExists(s("C\\D")));
    // Keys are folders, so a ".." let through would lead out of this key's own folder.
    EXPECT_FALSE(a->createSubKey(s("../escape")).hasValue());

    EXPECT_FALSE(Registry::deleteKey(s("HKEY_CURRENT_USER/Software/A"))); // has sub-keys
    EXPECT_TRUE(Registry::deleteKey(s("HKEY_CURRENT_USER/Software/A/B")));
    EXPECT_FALSE(Registry::keyExists(s("HKEY_CURRENT_USER/Software/A/B")));
}

TEST_F(RegistryTest, ValuesRoundTrip) {
    const String key = s("HKEY_CURRENT_USER/Software");
    ASSERT_TRUE(Registry::createKey(key).hasValue());
    // Letters outside ASCII, an equals sign, quotes and a line break: all must survive a file that
    // is made of text lines.
    EXPECT_TRUE(Registry::setValue(key, s("text"), s("Grüße = \"x\"\nline")));
    // An empty name is a value name like others, and an empty text is a value that exists.
    EXPECT_TRUE(Registry::setValue(key, s(""), String()));
    EXPECT_TRUE(Registry::setValue(key, s("all bits"), int32_t(-1)));
    EXPECT_TRUE(Registry::setValue(key, s("big"), int64_t(1) << 40));

    EXPECT_EQ(Registry::getStringValue(key, s("text"))->toStdString(), "Grüße = \"x\"\nline");
    EXPECT_TRUE(Registry::getStringValue(key, s(""))->isEmpty());
    EXPECT_EQ(*Registry::getIntValue(key, s("all bits")), -1);
    // The 32 stored bits are widened without a sign: -1 reads back as 4294967295 here, though
    // getIntValue gives -1.
    EXPECT_EQ(*Registry::getInt64Value(key, s("all bits")), int64_t(0xFFFFFFFF));
    // A 64-bit number is not cut down to 32 bits, nor turned into text; both reads give nothing.
    EXPECT_FALSE(Registry::getIntValue(key, s("big")).hasValue());
    EXPECT_EQ(*Registry::getInt64Value(key, s("big")), int64_t(1) << 40);
    EXPECT_FALSE(Registry::getStringValue(key, s("big")).hasValue());
    EXPECT_FALSE(Registry::getIntValue(key, s("missing")).hasValue());
    // Setting a value does not create the missing key.
    EXPECT_FALSE(Registry::setValue(s("HKEY_CURRENT_USER/Nowhere"), s("x"), int32_t(1)));

    // A text holding a NUL is stored whole and reads up to the NUL.
    EXPECT_TRUE(Registry::setValue(key, s("nul"), String(u"ab\0cd", 5)));
    EXPECT_EQ(Registry::getStringValue(key, s("nul"))->toStdString(), "ab");
    EXPECT_TRUE(Registry::deleteValue(key, s("nul")));

    EXPECT_TRUE(Registry::deleteValue(key, s("text")));
    EXPECT_FALSE(Registry::valueExists(key, s("text")));
    EXPECT_TRUE(Registry::valueExists(key, s("big")));

    struct stat info{};
    ASSERT_EQ(::stat((m_root + "/store/HKEY_CURRENT_USER/Software/.values").c_str(), &info), 0);
    // Only the owner may read or write the values; the mask drops the file type bits from the
    // mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

namespace {

// Reads the bytes as they are; a file that does not open gives an empty string.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A line of the values file that does not parse is kept through every
// write; a file that cannot be read is not written over.
TEST_F(RegistryTest, WritesKeepWhatTheStoreCannotParse) {
    const String key = s("HKEY_CURRENT_USER/Software");
    ASSERT_TRUE(Registry::createKey(key).hasValue());
    const std::string folder = m_root + "/store/HKEY_CURRENT_USER/Software";
    // A good line is a type, the name in hex and the data in hex, as in "4 6b 37" below, where 6b
    // is "k". Each of these spoils one part: no data, a type that is no number, an odd count of
    // hex digits, a digit that is not hex, a negative type, and a name that is not hex.
    const std::string damaged[] = {"4 61", "x 61 31", "4 6 31", "4 61 3g", "-4 61 31", "1 ZZ 00"};
    {
        std::ofstream out(folder + "/.values", std::ios::binary);
        out << "4 6b 37\n"; // "k" = 7
        for (const std::string& line : damaged) {
            out << line << "\n";
        }
    }
    EXPECT_EQ(*Registry::getIntValue(key, s("k")), 7);
    // Setting and deleting each write the file anew, so the damaged lines have to pass through two
    // writes.
    EXPECT_TRUE(Registry::setValue(key, s("n"), int32_t(5)));
    EXPECT_TRUE(Registry::deleteValue(key, s("k")));
    const std::string after = contentOf(folder + "/.values");
    for (const std::string& line : damaged) {
        // The line breaks on both sides make this match whole lines: "4 61" alone would also be
        // found inside "4 61 3g". They also mean that another line has to stand before the match.
        EXPECT_NE(after.find("\n" + line + "\n"), std::string::npos) << line << " in " << after;
    }
    EXPECT_EQ(*Registry::getIntValue(key, s("n")), 5);
    EXPECT_FALSE(Registry::valueExists(key, s("k")));

    // A values file that cannot be read (here a link to a folder) refuses
    // writes and stays as it is.
    ASSERT_EQ(::unlink((folder + "/.values").c_str()), 0);
    // A folder cannot be read as a file by any user, while taking away read permission would not
    // stop root.
    ASSERT_EQ(::mkdir((m_root + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((m_root + "/elsewhere").c_str(), (folder + "/.values").c_str()), 0);
    EXPECT_FALSE(Registry::setValue(key, s("n"), int32_t(6)));
    struct stat info{};
    // lstat looks at the link itself, so a write that had put a new file in its place would show
    // here.
    ASSERT_EQ(::lstat((folder + "/.values").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

namespace {

// Puts all four kinds of call into one list, so that their order among each other can be compared
// too.
struct RecordingObserver : Registry::Observer {
    std::vector<std::string> events;
    void onKeyCreated(const String& path) override { events.push_back("created " + path.toStdString()); }
    void onKeyDeleted(const String& path) override { events.push_back("deleted " + path.toStdString()); }
    void onValueSet(const String& key, const String& name) override {
        events.push_back("set " + key.toStdString() + " " + name.toStdString());
    }
    void onValueDeleted(const String& key, const String& name) override {
        events.push_back("unset " + key.toStdString() + " " + name.toStdString());
    }
};

} // namespace

TEST_F(RegistryTest, ObserversHearWritesInOrder) {
    SharedPtr<RecordingObserver> observer = makeSharedPtr<RecordingObserver>();
    // The registry gets only a weak pointer; the local `observer` is what keeps the object alive
    // for the whole test.
    Registry::registerObserver(WeakPtr<Registry::Observer>(SharedPtr<Registry::Observer>(observer)));

    ASSERT_TRUE(Registry::createKey(s("HKEY_CURRENT_USER/Software")).hasValue());
    ASSERT_TRUE(Registry::createKey(s("HKEY_CURRENT_USER/Software/A")).hasValue());
    EXPECT_TRUE(Registry::setValue(s("HKEY_CURRENT_USER/Software/A"), s("n"), int32_t(3)));
    EXPECT_TRUE(Registry::deleteValue(s("HKEY_CURRENT_USER/Software/A"), s("n")));
    // Calls that fail must leave no event, just like the read further down.
    EXPECT_FALSE(Registry::deleteValue(s("HKEY_CURRENT_USER/Software/A"), s("n"))); // nothing to delete
    EXPECT_FALSE(Registry::deleteKey(s("HKEY_CURRENT_USER/Software")));             // has sub-keys
    EXPECT_TRUE(Registry::deleteKey(s("HKEY_CURRENT_USER/Software/A")));
    EXPECT_FALSE(Registry::getIntValue(s("HKEY_CURRENT_USER/Software"), s("n")).hasValue()); // reads are silent

    const std::vector<std::string> expected = {
        "created HKEY_CURRENT_USER\\Software",
        "created HKEY_CURRENT_USER\\Software\\A",
        "set HKEY_CURRENT_USER\\Software\\A n",
        "unset HKEY_CURRENT_USER\\Software\\A n",
        "deleted HKEY_CURRENT_USER\\Software\\A",
    };
    EXPECT_EQ(observer->events, expected);
}

TEST_F(RegistryTest, ExpiredObserversAreSkippedAndDropped) {
    SharedPtr<RecordingObserver> twice = makeSharedPtr<RecordingObserver>();
    const WeakPtr<Registry::Observer> weakTwice{SharedPtr<Registry::Observer>(twice)};
    Registry::registerObserver(weakTwice);
    Registry::registerObserver(weakTwice);
    WeakPtr<Registry::Observer> weakGone;
    {
        // Dies at the end of the block while its registration stays, so the next write meets an
        // expired entry.
        SharedPtr<RecordingObserver> gone = makeSharedPtr<RecordingObserver>();
        weakGone = WeakPtr<Registry::Observer>(SharedPtr<Registry::Observer>(gone));
        Registry::registerObserver(weakGone);
    }
    EXPECT_TRUE(Registry::setValue(s("HKEY_CURRENT_USER"), s("v"), s("x")));
    EXPECT_EQ(twice->events.size(), 2u); // registered twice, called twice
    // Registering again drops the expired entry; nothing can call it anyway.
    Registry::registerObserver(weakTwice);
    EXPECT_TRUE(Registry::setValue(s("HKEY_CURRENT_USER"), s("v"), s("y")));
    // Two calls from the first write and three from the second, as `twice` is now registered three
    // times: 2 + 3 = 5.
    EXPECT_EQ(twice->events.size(), 5u);
}

TEST_F(RegistryTest, EnumeratesValuesWithTypesAndData) {
    ASSERT_TRUE(Registry::createKey(s("HKEY_CURRENT_USER/Software")).hasValue());
    const String key = s("HKEY_CURRENT_USER/Software");
    ASSERT_TRUE(Registry::setValue(key, s("t"), s("hi")));
    ASSERT_TRUE(Registry::setValue(key, s("d"), int32_t(-2)));
    ASSERT_TRUE(Registry::setValue(key, s("q"), int64_t(0x0102030405060708)));
    const Registry::Key root = *Registry::rootKey(s("hkey_current_user"));

    // Keyed by name, so the test does not depend on the order of enumeration.
    std::map<std::string, std::pair<uint32_t, std::vector<uint8_t>>> seen;
    Registry::enumerateRegistryValues(root, s("Software"), [&](const Registry::IRegistryValue& value) {
        seen[value.getName().toStdString()] = {value.getType(), value.readData()};
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen["t"].first, Registry::kRegSz);
    // Text data is UTF-16 with the low byte first and includes the terminating NUL: two letters
    // and the NUL make 6 bytes.
    EXPECT_EQ(seen["t"].second, (std::vector<uint8_t>{'h', 0, 'i', 0, 0, 0}));
    EXPECT_EQ(seen["d"].first, Registry::kRegDword);
    // -2 is 0xFFFFFFFE, stored with the low byte first; the 64-bit value below is reversed in the
    // same way.
    EXPECT_EQ(seen["d"].second, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(seen["q"].first, Registry::kRegQword);
    EXPECT_EQ(seen["q"].second, (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));

    int calls = 0;
    // A missing key and a path with ".." both end without a call.
    Registry::enumerateRegistryValues(root, s("Missing/Key"), [&](const Registry::IRegistryValue&) { ++calls; });
    Registry::enumerateRegistryValues(root, s("../Software"), [&](const Registry::IRegistryValue&) { ++calls; });
    EXPECT_EQ(calls, 0);
}
