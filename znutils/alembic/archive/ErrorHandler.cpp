#include "znutils/alembic/archive/ErrorHandler.h"

#include <cstdio>

namespace ZnAbc {

void ErrorHandler::operator()(const std::string &message) {
  if (policy_ == kThrowPolicy) throw Exception(message);
  if (!errorText_.empty()) errorText_ += "\n";
  errorText_ += message;
  if (policy_ == kNoisyNoopPolicy) std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace ZnAbc
