#pragma once
// Names of a mesh source's mapping channels and materials: UV sets, colour
// sets (with the sub-sets of packed colour attributes) and shader names by
// material id. Stored in channel 8 of the preview voxel.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "znutils/core/CharString.h"
#include "znutils/core/ErrorCode.h"

namespace ZnUtils {

enum MeshSetType : int32_t {
  kSetUV = 0,
  kSetColor = 1,
  kSetShader = 2,
  kSetColorSub = 3,
};

struct SetInfo {
  int32_t type = 0;
  int32_t channel = 0; ///< UV sets from 0, colour sets after the last UV set
  int32_t part = -1;   ///< sub-set part number, -1 for a whole set
};

class MeshSetsData {
public:
  static constexpr int kMaxNameLength = 1024;

  virtual ~MeshSetsData() = default;
  virtual int getNumSets(int type) = 0;
  virtual int setNumSets(int type, int count) = 0;
  virtual const char *getSetName(int type, int index) = 0;
  virtual void setSetName(int type, int index, const char *name) = 0;
  virtual int findSetByName(const char *name) = 0;
  virtual int getSetIndex(int type, const char *name) = 0;
  virtual int findSetInfo(const char *name, SetInfo *result) = 0;
  virtual int getSetInfo(int type, const char *name, SetInfo *result) = 0;

  /// Null buffer: the byte size into *size. Otherwise writes the content
  /// into buffer, which holds at least the size reported before.
  ErrorCode save(void *buffer, uint32_t *size);
  /// Reads the content of `size` bytes; truncated content is an error (what
  /// was complete before it is kept).
  ErrorCode load(const void *data, uint64_t size);
};

class DefaultMeshSetsData : public MeshSetsData {
public:
  int getNumSets(int type) override;
  int setNumSets(int type, int count) override;
  const char *getSetName(int type, int index) override;
  void setSetName(int type, int index, const char *name) override;
  int findSetByName(const char *name) override;
  int getSetIndex(int type, const char *name) override;
  int findSetInfo(const char *name, SetInfo *result) override;
  int getSetInfo(int type, const char *name, SetInfo *result) override;

  int addColorSetName(const char *name);
  void createUVSetNames(int count);
  void setDefaultShaderName();
  void setShaderNameFromId(int id);
  void setShaderName(int id, const char *name);
  /// Material ids that have a name, ascending.
  std::vector<int32_t> getShaderIds() const;
  /// Back to the empty state.
  void clear();

private:
  struct SubSet {
    int32_t type;
    int32_t colorSet;
    int32_t part;
  };
  void registerSubSets(const char *name, int colorSet);

  std::unordered_map<int32_t, CharString> shaderNames_;
  std::vector<CharString> uvNames_;
  std::vector<CharString> colorNames_;
  std::vector<CharString> subSetNames_;
  std::unordered_map<std::string, int32_t> uvIndex_;
  std::unordered_map<std::string, int32_t> colorIndex_;
  std::unordered_map<std::string, SubSet> subSetIndex_;
};

/// Sorts array[first..last] (inclusive) ascending: bytes compared as signed
/// characters, a proper prefix first, empty strings before all others.
void sortCharStrings(CharString *array, int first, int last);

} // namespace ZnUtils
