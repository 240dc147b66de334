// Plain driver for the fuzz entry points: runs LLVMFuzzerTestOneInput on every
// file of the seed folders named on the command line, then, with
// --mutate=N, on N inputs made from the seeds by a fixed-seed mutator (byte
// flips, inserts, deletions, truncations, splices), so that a run is the same
// on every machine. --seconds=S ends the mutation run early after S seconds.
// A crash or sanitizer report ends the program with a failure; otherwise it
// prints how many inputs ran.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> ReadSeeds(const std::vector<std::string>& folders) {
  std::vector<std::string> seeds;
  for (const std::string& folder : folders) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return seeds;
}

std::string Mutate(const std::vector<std::string>& seeds, std::mt19937& rng) {
  std::string s = seeds.empty() ? std::string() : seeds[rng() % seeds.size()];
  int steps = 1 + int(rng() % 8);
  for (int i = 0; i < steps; ++i) {
    std::size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 6) {
      case 0:  // flip a byte
        if (!s.empty()) s[at % s.size()] ^= char(1u << (rng() % 8));
        break;
      case 1:  // insert random bytes
        s.insert(at, std::size_t(1 + rng() % 8), char(rng()));
        break;
      case 2:  // delete a run
        if (!s.empty()) s.erase(at % s.size(), 1 + rng() % 16);
        break;
      case 3:  // truncate
        s.resize(at);
        break;
      case 4:  // splice in a piece of another seed
        if (!seeds.empty()) {
          const std::string& o = seeds[rng() % seeds.size()];
          if (!o.empty()) {
            std::size_t from = rng() % o.size();
            s.insert(at, o.substr(from, 1 + rng() % 64));
          }
        }
        break;
      default:  // repeat a run
        if (!s.empty()) {
          std::size_t from = at % s.size();
          std::string piece = s.substr(from, 1 + rng() % 32);
          for (int k = int(rng() % 16); k > 0; --k) s.insert(from, piece);
        }
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> folders;
  long mutate = 0;
  double seconds = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mutate=", 9) == 0)
      mutate = std::strtol(argv[i] + 9, nullptr, 10);
    else if (std::strncmp(argv[i], "--seconds=", 10) == 0)
      seconds = std::strtod(argv[i] + 10, nullptr);
    else
      folders.push_back(argv[i]);
  }
  std::vector<std::string> seeds = ReadSeeds(folders);
  long runs = 0;
  for (const std::string& seed : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    ++runs;
  }
  std::mt19937 rng(20261214);
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < mutate; ++i) {
    if (seconds > 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
      break;
    std::string input = Mutate(seeds, rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    ++runs;
  }
  std::printf("%ld inputs ran (%zu seeds)\n", runs, seeds.size());
  return 0;
}
