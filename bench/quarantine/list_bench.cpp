// Times listing a large quarantine and the snapshot's total over it, against the floor any
// listing pays: one pass over the folder that reads every record's bytes. The quarantine is
// planted once (untimed) with small items as a move leaves them: a record and a one-file
// payload each.
//
//   corvell-quarantine-list-bench <folder> [items] [--keep]
//     default 50000 items; <folder> is made and removed again. With --keep the folder stays, and
//     a quarantine already planted there (by an earlier --keep run) is listed as it is: planting
//     and removing 50,000 items takes minutes on a disk that discards freed blocks.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_shell.h"
#include "common/uuid.h"
#include "platform/file_system.h"
#include "quarantine/quarantine_store.h"
#include "system/system_snapshot.h"

namespace {

namespace fs = std::filesystem;
using corvell::bench::Clock;
using corvell::bench::seconds_since;

// Processor time of the process (every thread), which a loaded machine disturbs less than the
// time on the clock.
double cpu_seconds_since(std::clock_t start) {
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

bool plant(const fs::path& quarantine, std::size_t items) {
  for (std::size_t i = 0; i < items; ++i) {
    std::array<std::byte, 16> random{};
    if (!corvell::platform::random_bytes(random)) return false;
    const auto id = corvell::uuid_v4_text(random);
    const auto item = quarantine / id;
    fs::create_directories(item / "content");
    std::ofstream(item / "content" / "index.js") << "module.exports = " << i << ";\n";
    const corvell::QuarantineEntry entry{id,
                                         "node_modules",
                                         "/home/me/code/app" + std::to_string(i) + "/node_modules",
                                         "dependencies",
                                         20,
                                         1,
                                         "2024-01-01T00:00:00+00:00"};
    if (!corvell::write_entry(item / "manifest.json", entry)) return false;
  }
  return true;
}

// The floor: every item folder listed and its record read whole.
std::size_t read_every_record(const fs::path& quarantine) {
  std::size_t bytes = 0;
  for (const auto& item : fs::directory_iterator(quarantine)) {
    std::ifstream in(item.path() / "manifest.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += text.size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: corvell-quarantine-list-bench <folder> [items]\n");
    return 2;
  }
  const fs::path folder = argv[1];
  const std::size_t items = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 50000;
  const bool keep = argc > 3 && std::string(argv[3]) == "--keep";
  const fs::path quarantine = folder / "quarantine";
  const bool planted = keep && fs::exists(quarantine) && !fs::is_empty(quarantine);
  fs::create_directories(quarantine);
  if (!planted && !plant(quarantine, items)) {
    std::fprintf(stderr, "cannot plant the quarantine in %s\n", folder.c_str());
    return 1;
  }
  std::system("sync");

  auto start = Clock::now();
  auto cpu_start = std::clock();
  const auto listed_first = corvell::list_quarantine_in(quarantine);
  const double first = seconds_since(start);
  const double first_cpu = cpu_seconds_since(cpu_start);
  start = Clock::now();
  cpu_start = std::clock();
  const auto listed = corvell::list_quarantine_in(quarantine);
  const double second = seconds_since(start);
  const double second_cpu = cpu_seconds_since(cpu_start);
  start = Clock::now();
  std::vector<corvell::QuarantinedSize> sizes;
  if (listed) {
    for (const auto& entry : *listed) {
      sizes.push_back({entry.sizeBytes, entry.allocatedBytes.value_or(entry.sizeBytes),
                       entry.volume.value_or(std::string())});
    }
  }
  const auto snapshot = corvell::take_system_snapshot(sizes);
  const double total = seconds_since(start);
  start = Clock::now();
  cpu_start = std::clock();
  const auto floor_bytes = read_every_record(quarantine);
  const double floor = seconds_since(start);
  const double floor_cpu = cpu_seconds_since(cpu_start);

  const bool complete = listed_first && listed && listed->size() == items;
  std::printf("items: %zu listed %zu (records %zu bytes); quarantine total %llu bytes\n", items,
              listed ? listed->size() : 0U, floor_bytes,
              static_cast<unsigned long long>(snapshot.quarantineBytes));
  std::printf("baseline  list + read every record  %8.3f s  (processor %.3f s)\n", floor,
              floor_cpu);
  std::printf("list_quarantine, first call         %8.3f s  ratio %.2f  (processor %.3f s)\n",
              first, first / floor, first_cpu);
  std::printf("list_quarantine, again              %8.3f s  ratio %.2f  (processor %.3f s)\n",
              second, second / floor, second_cpu);
  std::printf("snapshot total over the list        %8.3f s\n", total);
  if (!keep) fs::remove_all(folder);
  return complete ? 0 : 1;
}
