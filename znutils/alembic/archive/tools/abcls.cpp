// abcls: prints the object tree of an Alembic archive, one object a line:
// full name, schema title, sample count of its main property, and at the
// chosen sample the point, face, face-index and curve counts of geometry and
// the local matrix of transforms. --json prints the same as one document.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "znutils/alembic/archive/Alembic.h"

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

std::string jsonString(const std::string &s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o += buf;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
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

void printJson(const std::vector<Entry> &entries) {
  std::string o = "{\"objects\":[";
  for (size_t n = 0; n < entries.size(); ++n) {
    const Entry &e = entries[n];
    o += n ? ",{" : "{";
    o += "\"path\":" + jsonString(e.path) + ",\"schema\":" + jsonString(e.schema);
    auto add = [&](const char *k, const std::optional<size_t> &v) {
      if (v) o += std::string(",\"") + k + "\":" + std::to_string(*v);
    };
    add("samples", e.samples);
    add("points", e.points);
    add("faces", e.faces);
    add("faceIndices", e.faceIndices);
    add("curves", e.curves);
    if (e.matrix) {
      o += ",\"matrix\":[";
      for (int i = 0; i < 16; ++i) o += (i ? "," : "") + number(e.matrix->x[i / 4][i % 4]);
      o += "]";
    }
    o += "}";
  }
  std::printf("%s]}\n", o.c_str());
}

int usage() {
  std::fprintf(stderr, "usage: abcls [--json] [--sample N] archive.abc\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  bool json = false;
  long long sample = 0;
  const char *file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--json")) {
      json = true;
    } else if (!std::strcmp(argv[i], "--sample")) {
      if (++i >= argc) return usage();
      char *end = nullptr;
      sample = std::strtoll(argv[i], &end, 10);
      if (!*argv[i] || *end || sample < 0) {
        std::fprintf(stderr, "abcls: --sample wants a whole number >= 0, not '%s'\n", argv[i]);
        return 2;
      }
    } else if (argv[i][0] == '-' || file) {
      return usage();
    } else {
      file = argv[i];
    }
  }
  if (!file) return usage();
  try {
    IArchive archive(file);
    std::vector<Entry> entries;
    describe(archive.getTop(), ISampleSelector(static_cast<index_t>(sample)), entries);
    if (json) printJson(entries);
    else printText(entries);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "abcls: %s\n", e.what());
    return 1;
  }
  return 0;
}
