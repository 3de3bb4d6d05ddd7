#include "znutils/imageio/EXRInputStream.h"

#include <string>

#include <OpenEXR/Iex.h>

namespace ZnUtils {

namespace {

std::string errorText(const ErrorCode &error) {
  const CharString text = error.getText();
  return text.c_str();
}

} // namespace

EXRInputStream::EXRInputStream(const char *path, uint32_t bufferSize)
    : Imf::IStream(path ? path : ""), active_(&file_) {
  ErrorCode error = file_.OpenFile(path, PFileStream::kGenericRead, PFileStream::kShareRead, 0);
  if (error)
    throw Iex::IoExc("Failed to open EXR file (" + errorText(error) + ")");
  if (bufferSize > 0) {
    buffered_.init(PBufferedStream::kModeRead, &file_, bufferSize);
    active_ = &buffered_;
  }
}

EXRInputStream::EXRInputStream(PStream &source, const char *name)
    : Imf::IStream(name ? name : ""), active_(&source) {}

EXRInputStream::~EXRInputStream() = default;

bool EXRInputStream::read(char c[], int n) {
  if (ErrorCode error = active_->ReadBuffer(c, n))
    throw Iex::IoExc("EXR file read failed (" + errorText(error) + ")");
  return active_->isEof() == 0;
}

uint64_t EXRInputStream::tellg() { return static_cast<uint64_t>(active_->getPosition()); }

void EXRInputStream::seekg(uint64_t position) {
  if (ErrorCode error = active_->Seek(static_cast<int64_t>(position)))
    throw Iex::IoExc("Seek input  EXR file failed (" + errorText(error) + ")");
}

} // namespace ZnUtils
