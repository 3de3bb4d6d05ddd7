// Verbs of the readers of files from outside: pack-ls, pack-cat,
// container-ls, container-cat, xml-read, binary-read, simpletext-read. Each
// prints what the reader makes of the file, or the reader's error (exit 1),
// so hostile files can be tried from a shell.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "NorixLib/common/Exception.h"
#include "NorixLib/io/BinaryContainer.h"
#include "NorixLib/io/BinarySerialization.h"
#include "NorixLib/io/FileStream.h"
#include "NorixLib/io/PackFileVfs.h"
#include "NorixLib/io/Path.h"
#include "NorixLib/io/SimpleTextSerialization.h"
#include "NorixLib/io/TextStream.h"
#include "NorixLib/io/XmlSerialization.h"
#include "ProbeOutput.h"
#include "Verbs.h"

namespace NorixProbe {
namespace {

using Norix::AutoPtr;
using Norix::String;
using Norix::Io::Path;

/// Deeper value trees are refused rather than walked.
constexpr int kMaxDepth = 64;

Path pathOf(const char* text) { return Path(fromUtf8(text)); }

int failure(const char* verb, const std::exception& e) {
    std::fprintf(stderr, "norix_probe %s: %s\n", verb, e.what());
    return 1;
}

/// Copies the stream to standard output; false when writing fails.
void copyToStdout(Norix::Io::BinaryInputStream& in) {
    char buffer[65536];
    for (int64_t n; (n = in.read(buffer, sizeof buffer)) > 0;) {
        if (std::fwrite(buffer, 1, size_t(n), stdout) != size_t(n)) throw Norix::Exception(u"Cannot write to standard output");
    }
    if (std::fflush(stdout) != 0) throw Norix::Exception(u"Cannot write to standard output");
}

/// The first character that is not white space, or 0.
char16_t firstNonSpace(Norix::StringView text) {
    for (char16_t c : text) {
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return c;
    }
    return 0;
}

/// The tree is collected first: a reader that fails half-way prints only its error.
void addLine(String& tree, int depth, Norix::StringView text) {
    for (int i = 0; i < depth; ++i) tree << u"  ";
    tree << text << u'\n';
}


int packLsVerb(std::span<char* const> args) {
    if (args.empty() || args.size() > 2) return usageError("pack-ls ARCHIVE [FOLDER]");
    try {
        Norix::PackFileVfs vfs(pathOf(args[0]));
        const Path folder = args.size() == 2 ? pathOf(args[1]) : Path();
        for (const Path& path : vfs.getFiles(folder, Norix::Io::GetFiles::Recursive, {})) printLine(path.genericStr());
        return 0;
    } catch (const std::exception& e) {
        return failure("pack-ls", e);
    }
}

int packCatVerb(std::span<char* const> args) {
    if (args.size() != 2) return usageError("pack-cat ARCHIVE ENTRY");
    try {
        Norix::PackFileVfs vfs(pathOf(args[0]));
        copyToStdout(*vfs.openForReading(pathOf(args[1])));
        return 0;
    } catch (const std::exception& e) {
        return failure("pack-cat", e);
    }
}

const char* compressionName(Norix::BinaryContainer::Compression compression) {
    return compression == Norix::BinaryContainer::Compression::Deflate ? "deflate" : "none";
}

int containerLsVerb(std::span<char* const> args) {
    if (args.size() != 1) return usageError("container-ls FILE");
    try {
        Norix::BinaryContainer container(pathOf(args[0]), Norix::BinaryContainer::Open::Read);
        // One line per stream: number, name (or "#" and the number), size,
        // compression, stored size, content type when there is one.
        for (const Norix::SharedPtr<Norix::BinaryContainer::DataStream>& stream : container.getDataStreamList()) {
            String line = String::fromAscii(std::to_string(stream->getNumber()).c_str());
            line << u'\t' << stream->getDescription() << u'\t'
                 << String::fromAscii(std::to_string(stream->getSize()).c_str()) << u'\t'
                 << String::fromAscii(compressionName(stream->getCompression())) << u'\t'
                 << String::fromAscii(std::to_string(stream->getCompressedSize()).c_str());
            if (Norix::Optional<Norix::Io::ContentType> type = stream->getContentType()) line << u'\t' << type->text();
            printLine(line);
        }
        return 0;
    } catch (const std::exception& e) {
        return failure("container-ls", e);
    }
}

int containerCatVerb(std::span<char* const> args) {
    if (args.size() != 2) return usageError("container-cat FILE STREAM");
    try {
        Norix::BinaryContainer container(pathOf(args[0]), Norix::BinaryContainer::Open::Read);
        Norix::BinaryContainer::DataStreamList& list = container.getDataStreamList();
        // By name; "#N" or digits name a stream by number.
        Norix::SharedPtr<Norix::BinaryContainer::DataStream> stream = list.getStream(pathOf(args[1]));
        const char* digits = args[1][0] == '#' ? args[1] + 1 : args[1];
        if (stream.get() == nullptr && *digits != 0 && std::strspn(digits, "0123456789") == std::strlen(digits)) {
            stream = list.getStream(uint64_t(std::strtoull(digits, nullptr, 10)));
        }
        if (stream.get() == nullptr) {
            std::fprintf(stderr, "norix_probe container-cat: no stream \"%s\"\n", args[1]);
            return 1;
        }
        copyToStdout(*stream->openForReading());
        return 0;
    } catch (const std::exception& e) {
        return failure("container-cat", e);
    }
}

/// Every element below the current one and its text, indented by depth.
void readXmlChildren(Norix::XmlDeserializer& in, int depth, String& tree) {
    if (depth > kMaxDepth) throw Norix::Exception(u"The document is nested too deeply.");
    Norix::XmlElementReader reader;
    reader.setUnhandledElementCallback(
        [depth, &tree](Norix::XmlDeserializer& child, const String& name) {
            addLine(tree, depth, name);
            readXmlChildren(child, depth + 1, tree);
        },
        Norix::XmlElementReader::ElementHandlingPolicy::SkipUnread);
    reader.setCharacterDataCallback([depth, &tree](const String& text) {
        if (firstNonSpace(text.view()) != 0) addLine(tree, depth, text.view().quoted());
    });
    reader.process(in);
}

int xmlReadVerb(std::span<char* const> args) {
    if (args.size() != 1) return usageError("xml-read FILE");
    try {
        Norix::Io::FileInputStream file(pathOf(args[0]));
        Norix::XmlDeserializer in(file);
        String tree;
        addLine(tree, 0, in.getRootElementName());
        readXmlChildren(in, 1, tree);
        in.finalize();
        printText(tree);
        return 0;
    } catch (const std::exception& e) {
        return failure("xml-read", e);
    }
}

/// A binary serialization carries no type tags; what the file itself says is
/// the framing of a serialized object: its format version and object type
/// (the named values "version" and "type"), then its data.
int binaryReadVerb(std::span<char* const> args) {
    if (args.size() != 1) return usageError("binary-read FILE");
    try {
        Norix::Io::FileInputStream file(pathOf(args[0]));
        file.seekgImpl(0, Norix::Io::SeekOrigin::End);
        const int64_t size = file.tellg();
        file.seekgImpl(0, Norix::Io::SeekOrigin::Begin);
        Norix::BinaryDeserializer in(file, size);
        const int32_t version = Norix::deserializeFormatVersion(in);
        const String type = Norix::deserializeObjectType(in, "type");
        printLine(String(u"version ") << String::fromAscii(std::to_string(version).c_str()));
        printLine(String(u"type ") << type.view().quoted());
        printLine(String(u"data ") << String::fromAscii(std::to_string(in.budget()).c_str()) << u" bytes");
        return 0;
    } catch (const std::exception& e) {
        return failure("binary-read", e);
    }
}

/// Values one per line; a list opens "{" and closes "}" around its values.
void readSimpleText(Norix::SimpleTextDeserializer& in, int depth, String& tree) {
    if (depth > kMaxDepth) throw Norix::Exception(u"The text is nested too deeply.");
    while (in.hasMoreData() && !in.isEndOfGroup(nullptr)) {
        const String rest = in.getRemainingData();
        if (firstNonSpace(rest.view()) == u'{') {
            in.enterList(nullptr);
            addLine(tree, depth, u"{");
            readSimpleText(in, depth + 1, tree);
            in.exitGroup(nullptr, Norix::Detail::SerializerBase::GroupType::List);
            addLine(tree, depth, u"}");
        } else {
            String value;
            in.deserializeString(value);
            addLine(tree, depth, value);
        }
    }
    if (depth == 0 && in.hasMoreData()) throw Norix::Exception(u"A list ends that was never opened.");
}

int simpleTextReadVerb(std::span<char* const> args) {
    if (args.size() != 1) return usageError("simpletext-read FILE");
    try {
        Norix::Io::TextInputStream file(pathOf(args[0]));
        Norix::SimpleTextDeserializer in(file.readAll());
        String tree;
        readSimpleText(in, 0, tree);
        printText(tree);
        return 0;
    } catch (const std::exception& e) {
        return failure("simpletext-read", e);
    }
}

} // namespace

const Verb kArchiveVerbs[] = {
    {"pack-ls", "ARCHIVE [FOLDER]", packLsVerb},
    {"pack-cat", "ARCHIVE ENTRY", packCatVerb},
    {"container-ls", "FILE", containerLsVerb},
    {"container-cat", "FILE STREAM", containerCatVerb},
    {"xml-read", "FILE", xmlReadVerb},
    {"binary-read", "FILE", binaryReadVerb},
    {"simpletext-read", "FILE", simpleTextReadVerb},
    {nullptr, nullptr, nullptr},
};

} // namespace NorixProbe
