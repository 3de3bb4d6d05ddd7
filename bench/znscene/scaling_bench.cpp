// Parse time of scenes whose size grows in one dimension: many properties in
// one object, and chains of references (properties of one object referring
// to the one before, objects referring to a property of the object before). Each shape runs
// at 50k, 100k and 200k; the per-item time printed beside the total shows
// whether the parse stays linear.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "znutils/core/CharString.h"
#include "znutils/znscene/parser/Parser.h"

namespace {

enum class Shape { Properties, PropertyChain, ObjectChain };

std::string sceneText(Shape shape, int count) {
  std::string text;
  text.reserve(static_cast<size_t>(count) * 24);
  char line[96];
  switch (shape) {
  case Shape::Properties:
    text += "T obj {\n";
    for (int i = 0; i < count; ++i) {
      std::snprintf(line, sizeof line, "  p%d = %d;\n", i, i);
      text += line;
    }
    text += "}\n";
    break;
  case Shape::PropertyChain:
    text += "T obj {\n  p0 = 1;\n";
    for (int i = 1; i < count; ++i) {
      std::snprintf(line, sizeof line, "  p%d = obj.p%d;\n", i, i - 1);
      text += line;
    }
    text += "}\n";
    break;
  case Shape::ObjectChain:
    text += "T o0 { v = 1; }\n";
    for (int i = 1; i < count; ++i) {
      std::snprintf(line, sizeof line, "T o%d { v = o%d.v; }\n", i, i - 1);
      text += line;
    }
    break;
  }
  return text;
}

void runParse(benchmark::State &state, Shape shape) {
  const int count = static_cast<int>(state.range(0));
  const ZnUtils::CharString text(sceneText(shape, count).c_str());
  for (auto _ : state) {
    ZnUtils::Parser *parser = ZnUtils::createParser();
    if (!parser->parseBuffer(text, nullptr, nullptr, nullptr, 0))
      state.SkipWithError(parser->getParseInfo().text.c_str());
    benchmark::DoNotOptimize(parser->getNumObjects());
    ZnUtils::destroyParser(parser);
  }
  state.SetItemsProcessed(state.iterations() * count);
  // Time per property or object: flat across sizes when the parse is linear.
  state.counters["per_item"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ManyProperties(benchmark::State &state) { runParse(state, Shape::Properties); }
void BM_PropertyChain(benchmark::State &state) { runParse(state, Shape::PropertyChain); }
void BM_ObjectChain(benchmark::State &state) { runParse(state, Shape::ObjectChain); }

BENCHMARK(BM_ManyProperties)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PropertyChain)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ObjectChain)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
