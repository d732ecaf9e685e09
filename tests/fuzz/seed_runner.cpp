// A main for the fuzz targets where libFuzzer is not linked (g++, the normal build): every
// file named, or found in a folder named, is fed to the target once, so make test shows that
// each target builds and holds its properties over its seed corpus.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int run_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    return 1;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0;
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p)) {
        if (!e.is_regular_file()) continue;
        failures += run_file(e.path());
        ++runs;
      }
    } else {
      failures += run_file(p);
      ++runs;
    }
  }
  // The empty input is every target's first case.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::printf("%d inputs, %d unreadable\n", runs + 1, failures);
  return failures == 0 && runs > 0 ? 0 : 1;
}
