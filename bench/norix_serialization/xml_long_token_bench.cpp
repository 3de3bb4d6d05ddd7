// The XML reader on documents whose bulk is one token: one element of N
// attributes, one element whose name is N bytes long, one comment of N
// bytes (the argument), each beside expat fed the same document whole.
// Doubling N should about double the time.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdint>
#include <string>

#include "NorixLib/io/MemoryStream.h"
#include "NorixLib/io/XmlSerialization.h"

using namespace Norix;

namespace {

// Builds documents dominated by one kind of token and times two parsers on them. document() makes
// the text before the timed loop starts, and readWithOurs() and readWithExpat() then parse that
// same text, so paired benchmarks differ in the parser alone. The enumerator picks the shape; the
// benchmark argument counts attributes for the first shape and bytes for the other two. Registered
// arguments double from one to the next, so growth shows between neighbouring rows.
enum class Token { Attributes, Name, Comment };

std::string document(Token token, int64_t n) {
    std::string xml = "<root>";
    switch (token) {
    case Token::Attributes:
        xml += "<a";
        // The index keeps the names distinct, since XML forbids a repeated attribute name within
        // an element and expat would refuse the document. With n = 2 the element carries n0 and
        // n1.
        for (int64_t i = 0; i < n; ++i) xml += " n" + std::to_string(i) + "=\"v\"";
        xml += "/>";
        break;
    case Token::Name:
        xml += "<" + std::string(size_t(n), 'x') + "/>";
        break;
    case Token::Comment:
        // The empty element a follows the comment, so the reader must get past all n bytes before
        // it can enter its child.
        xml += "<!--" + std::string(size_t(n), 'c') + "--><a/>";
        break;
    }
    return xml + "</root>";
}

void readWithOurs(benchmark::State& state, Token token) {
    const std::string xml = document(token, state.range(0));
    // Must equal the element name that document() wrote: n times x for Token::Name, otherwise a.
    // It is built here so that the loop does not time it.
    const std::string child = token == Token::Name ? std::string(size_t(state.range(0)), 'x') : "a";
    for (auto _ : state) {
        Io::MemoryInputStream input(xml.data(), int64_t(xml.size()));
        XmlDeserializer in(input);
        // No attribute is asked for, so the time covers reading the element and not lookups by
        // name.
        in.enterBlock(child.c_str());
        in.exitGroup(child.c_str(), Detail::SerializerBase::GroupType::Block);
        in.finalize();
    }
    state.counters["document_MB"] = double(xml.size()) / 1e6;
}

void readWithExpat(benchmark::State& state, Token token) {
    const std::string xml = document(token, state.range(0));
    for (auto _ : state) {
        // A parser that has taken its final buffer accepts no further document without a reset, so
        // each iteration creates its own. No handlers are set, which leaves parsing alone.
        XML_Parser parser = XML_ParserCreate(nullptr);
        // The length is passed as an int, so a document must stay below 2^31 bytes. The largest
        // here, 4000000 attributes of at most 13 bytes, is about 52 MB.
        if (XML_Parse(parser, xml.data(), int(xml.size()), 1) != XML_STATUS_OK) state.SkipWithError("expat refused the document");
        XML_ParserFree(parser);
    }
    state.counters["document_MB"] = double(xml.size()) / 1e6;
}

void BM_XmlManyAttributes(benchmark::State& state) { readWithOurs(state, Token::Attributes); }
void BM_ExpatManyAttributesWhole(benchmark::State& state) { readWithExpat(state, Token::Attributes); }
void BM_XmlLongName(benchmark::State& state) { readWithOurs(state, Token::Name); }
void BM_ExpatLongNameWhole(benchmark::State& state) { readWithExpat(state, Token::Name); }
void BM_XmlLongComment(benchmark::State& state) { readWithOurs(state, Token::Comment); }
void BM_ExpatLongCommentWhole(benchmark::State& state) { readWithExpat(state, Token::Comment); }

BENCHMARK(BM_XmlManyAttributes)->Arg(1000000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExpatManyAttributesWhole)->Arg(1000000)->Arg(2000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlLongName)->Arg(10000000)->Arg(20000000)->Arg(40000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExpatLongNameWhole)->Arg(10000000)->Arg(20000000)->Arg(40000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlLongComment)->Arg(10000000)->Arg(20000000)->Arg(40000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExpatLongCommentWhole)->Arg(10000000)->Arg(20000000)->Arg(40000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
