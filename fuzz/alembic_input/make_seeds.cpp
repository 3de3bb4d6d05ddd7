// Writes the seed corpus of the Alembic input fuzzer: the fixture
// archives of tests/fixtures/alembic/. Usage: alembic_input_seeds <folder>

#include <filesystem>
#include <system_error>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(argv[1], ec);
  const fs::path fixtures = fs::path(ZN_TEST_FIXTURES) / "alembic";
  int copied = 0;
  for (const auto &entry : fs::directory_iterator(fixtures, ec))
    if (entry.path().extension() == ".abc" &&
        fs::copy_file(entry.path(), fs::path(argv[1]) / entry.path().filename(), fs::copy_options::overwrite_existing, ec))
      ++copied;
  return copied > 0 ? 0 : 1;
}
