// abcls: prints the object tree of an Alembic archive, one object a line:
// full name, schema title, sample count of its main property, and at the
// chosen sample the point, face, face-index and curve counts of geometry and
// the local matrix of transforms. --json prints the same as one document.
// Exit 0 on success, 1 when the archive cannot be read, 2 for bad options.

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "znutils/alembic/archive/Alembic.h"
#include "znutils/core/ToolCommandLine.h"

namespace {

using namespace ZnAbc;

struct Entry {
  std::string path, schema;
  std::optional<size_t> samples, points, faces, faceIndices, curves;
  std::optional<M44d> matrix;
};

template <class SAMPLE> void meshCounts(Entry &e, const SAMPLE &s) {
  if (s.getPositions()) e.points = s.getPositions()->size();
  if (s.getFaceCounts()) e.faces = s.getFaceCounts()->size();
  if (s.getFaceIndices()) e.faceIndices = s.getFaceIndices()->size();
}

void describe(const IObject &obj, const ISampleSelector &ss, std::vector<Entry> &out) {
  Entry e;
  e.path = obj.getFullName();
  e.schema = obj.getMetaData().get("schema");
  const MetaData &md = obj.getMetaData();
  if (IPolyMesh::matches(md)) {
    IPolyMesh m(obj);
    e.samples = m.getSchema().getNumSamples();
    if (*e.samples) meshCounts(e, m.getSchema().getValue(ss));
  } else if (ISubD::matches(md)) {
    ISubD m(obj);
    e.samples = m.getSchema().getPositionsProperty().getNumSamples();
    if (*e.samples) meshCounts(e, m.getSchema().getValue(ss));
  } else if (ICurves::matches(md)) {
    ICurves c(obj);
    e.samples = c.getSchema().getNumSamples();
    if (*e.samples) {
      ICurvesSchema::Sample s = c.getSchema().getValue(ss);
      if (s.getPositions()) e.points = s.getPositions()->size();
      e.curves = s.getNumCurves();
    }
  } else if (IPoints::matches(md)) {
    IPoints p(obj);
    e.samples = p.getSchema().getPositionsProperty().getNumSamples();
    if (*e.samples) {
      IPointsSchema::Sample s = p.getSchema().getValue(ss);
      if (s.getPositions()) e.points = s.getPositions()->size();
    }
  } else if (IXform::matches(md)) {
    IXform x(obj);
    e.samples = x.getSchema().getNumSamples();
    e.matrix = x.getSchema().getValue(ss).getMatrix();
  } else if (IFaceSet::matches(md)) {
    IFaceSet f(obj);
    e.samples = f.getSchema().getNumSamples();
    if (*e.samples) {
      IFaceSetSchema::Sample s = f.getSchema().getValue(ss);
      if (s.getFaces()) e.faces = s.getFaces()->size();
    }
  }
  out.push_back(std::move(e));
  for (size_t i = 0; i < obj.getNumChildren(); ++i) describe(obj.getChild(i), ss, out);
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

void printText(const std::vector<Entry> &entries) {
  for (const Entry &e : entries) {
    std::string line = e.path + "  " + (e.schema.empty() ? "-" : e.schema);
    auto add = [&](const char *k, const std::optional<size_t> &v) {
      if (v) line += std::string("  ") + k + "=" + std::to_string(*v);
    };
    add("samples", e.samples);
    add("points", e.points);
    add("faces", e.faces);
    add("faceIndices", e.faceIndices);
    add("curves", e.curves);
    if (e.matrix) {
      line += "  matrix=[";
      for (int i = 0; i < 16; ++i) line += (i ? " " : "") + number(e.matrix->x[i / 4][i % 4]);
      line += "]";
    }
    std::printf("%s\n", line.c_str());
  }
}

/// A matrix element: integral values as integers, the others as the
/// shortest text that reads back the same double (as the text listing).
Json::Value jsonNumber(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0 && !(v == 0 && std::signbit(v)))
    return Json::Value(static_cast<Json::Int64>(v));
  return Json::Value(v);
}

/// One JSON value as compact text (jsoncpp escapes and formats it).
std::string jsonText(const Json::Value &value) {
  static const Json::StreamWriterBuilder writer = [] {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return w;
  }();
  return Json::writeString(writer, value);
}

/// The document {"objects":[...]}, keys in the order of the text listing
/// (jsoncpp's own objects would sort them).
void printJson(const std::vector<Entry> &entries) {
  std::string o = "{\"objects\":[";
  for (size_t n = 0; n < entries.size(); ++n) {
    const Entry &e = entries[n];
    o += n ? ",{" : "{";
    o += "\"path\":" + jsonText(e.path) + ",\"schema\":" + jsonText(e.schema);
    auto add = [&](const char *k, const std::optional<size_t> &v) {
      if (v) o += std::string(",\"") + k + "\":" + jsonText(Json::Value(static_cast<Json::UInt64>(*v)));
    };
    add("samples", e.samples);
    add("points", e.points);
    add("faces", e.faces);
    add("faceIndices", e.faceIndices);
    add("curves", e.curves);
    if (e.matrix) {
      Json::Value m(Json::arrayValue);
      for (int i = 0; i < 16; ++i) m.append(jsonNumber(e.matrix->x[i / 4][i % 4]));
      o += ",\"matrix\":" + jsonText(m);
    }
    o += "}";
  }
  std::printf("%s]}\n", o.c_str());
}

enum Option : size_t { kJson, kSample };
constexpr ZnUtils::ToolOption kOptions[] = {
    {"json", 'j', nullptr, "one JSON document instead of one line per object"},
    {"sample", 's', "N", "the sample whose counts and matrices are shown, an integer >= 0 (default 0)"},
};
constexpr ZnUtils::ToolDescription kTool = {"abcls", "archive.abc", "Prints the object tree of an Alembic archive.",
                                            kOptions};

/// The most samples any object has; 0 for an archive of constants.
size_t sampleCount(const std::vector<Entry> &entries) {
  size_t most = 0;
  for (const Entry &e : entries)
    if (e.samples && *e.samples > most) most = *e.samples;
  return most;
}

}  // namespace

int main(int argc, char **argv) {
  ZnUtils::ToolCommandLine line(kTool, argc, argv);
  bool json = false;
  int64_t sample = 0;
  for (const ZnUtils::ToolCommandLine::Given &given : line.given()) {
    if (given.option == kJson) json = true;
    else sample = line.number(given, 0, INT64_MAX).value_or(0);
  }
  line.expectArguments(1, 1);
  if (std::optional<int> status = line.exitStatus()) return *status;
  const char *file = line.arguments()[0];
  try {
    IArchive archive(file);
    std::vector<Entry> entries;
    describe(archive.getTop(), ISampleSelector(static_cast<index_t>(sample)), entries);
    // A sample past the last one would show the last without a word.
    const size_t samples = sampleCount(entries);
    if (sample > 0 && static_cast<uint64_t>(sample) >= samples) {
      std::fprintf(stderr, "abcls: --sample %lld: \"%s\" has %s\n", static_cast<long long>(sample), file,
                   samples == 0 ? "no animated samples (only sample 0)"
                                : ("samples 0-" + std::to_string(samples - 1)).c_str());
      return 1;
    }
    if (json) printJson(entries);
    else printText(entries);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "abcls: %s\n", e.what());
    return 1;
  }
  return 0;
}
