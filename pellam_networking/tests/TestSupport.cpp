/*
 * Gives the tests temporary folders, whole-file reads and writes, shell commands and polling with
 * a deadline. The helpers keep no shared state; haveTool builds on runCommand and looks only at
 * the exit status.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace PnTest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pn_test_XXXXXX").string();
  char *made = mkdtemp(pattern.data());
  path_ = made ? made : "";
}

TempDir::~TempDir() {
  // The path is empty when mkdtemp failed, and then there is nothing to remove. The error_code
  // overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

bool waitUntil(const std::function<bool()> &cond, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This last check catches a condition that came true during the final sleep, and gives one test
  // even when ms is 0.
  return cond();
}

bool isListeningOnLoopback(int port) {
  std::ifstream table("/proc/net/tcp");
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state;
    fields >> slot >> address >> remote >> state;
    if (address == local && state == "0A") return true; // 0A: LISTEN
  }
  return false;
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string runCommand(const std::string &command, int *status) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool haveTool(const char *name) {
  int status = 0;
  runCommand(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

} // namespace PnTest
