#pragma once
// Header of an object: its name, its full name ("/" for the top object,
// "/a/b" below it) and its metadata.

#include <string>

#include "znutils/alembic/archive/MetaData.h"

namespace ZnAbc {

class ObjectHeader {
public:
  ObjectHeader() = default;
  ObjectHeader(std::string name, std::string fullName, MetaData metaData)
      : name_(std::move(name)), fullName_(std::move(fullName)), metaData_(std::move(metaData)) {}

  const std::string &getName() const { return name_; }
  const std::string &getFullName() const { return fullName_; }
  const MetaData &getMetaData() const { return metaData_; }

private:
  std::string name_;
  std::string fullName_;
  MetaData metaData_;
};

}  // namespace ZnAbc
