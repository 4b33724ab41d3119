// Start-up of a runner: starts each program given (a corvell-headless), sends it one request on
// standard input and times the way from before the start to the answer's line; then reads the
// process's resident memory and the shared libraries it has mapped, before ending it. The
// programs take turns for the given number of rounds; each one's best round counts.
//
//   corvell-startup-bench ROUNDS REQUEST PROGRAM...
//
// The request is one JSON line with "id":1; the environment is passed on as it is.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace {

struct Round {
  double milliseconds = 0;
  long resident_kib = 0;
  std::set<std::string> libraries;  // file names of the mapped shared libraries
};

// Reads the VmRSS line of /proc/<pid>/status, so the process must still be running. Gives -1 when
// the file or the line is not there.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the 6 characters of "VmRSS:"; strtol then passes over the blanks and stops before the
    // unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// A library has a line in maps for each mapped segment; the set folds them into one name.
std::set<std::string> libraries(pid_t pid) {
  std::set<std::string> names;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.rfind('/');
    // The search for ".so" starts at the last slash, so a folder with ".so" in its name does not
    // count. Lines without a path, such as [heap], have no slash and are skipped.
    if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
    names.insert(line.substr(slash + 1));
  }
  return names;
}

Round run_once(const std::string& program, const std::string& request) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the parent's pipe ends out of the program, while the copies dup2 makes as
  // descriptors 0 and 1 stay open. Without it the child would hold the writing end of its own
  // input and never see that input end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::exit(2);
  // Taken before the fork, so that process creation and library loading are part of the measured
  // time.
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  const std::string line = request + "\n";
  if (::write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(3);
  std::string received;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    // Zero means that the writing end is closed, as when the program could not be started or left
    // without answering.
    if (n <= 0) {
      std::cerr << program << ": no answer\n";
      std::exit(4);
    }
    // An answer may arrive in several pieces, so the text is gathered and searched as a whole; the
    // wait ends only once a newline follows the id.
    received.append(buffer, static_cast<std::size_t>(n));
    const auto at = received.find("\"id\":1");
    if (at != std::string::npos && received.find('\n', at) != std::string::npos) break;
  }
  Round round;
  round.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Read after the clock has stopped, so it costs the result nothing, and before the input is
  // closed, which tells the program to end.
  round.resident_kib = resident_kib(child);
  round.libraries = libraries(child);
  ::close(in[1]);
  // Empties the output until the program closes it, so that it cannot block on a full pipe while
  // waitpid waits for it.
  while (::read(out[0], buffer, sizeof buffer) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: corvell-startup-bench ROUNDS REQUEST PROGRAM...\n";
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::string request = argv[2];
  const std::vector<std::string> programs(argv + 3, argv + argc);
  std::vector<std::vector<Round>> results(programs.size());
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
      // Each round starts one program further on, so none always goes first: with three programs,
      // round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
      const std::size_t i = (k + static_cast<std::size_t>(r)) % programs.size();
      results[i].push_back(run_once(programs[i], request));
    }
  }
  const char* watched[] = {"libcurl", "libssl",     "libcrypto",  "libgnutls", "libnettle",
                           "libkrb5", "libgssapi",  "libldap",    "libsecret", "libglib",
                           "libgio",  "libgobject", "libnghttp2", "libssh",    "librtmp"};
  for (std::size_t i = 0; i < programs.size(); ++i) {
    auto& runs = results[i];
    std::sort(runs.begin(), runs.end(),
              [](const Round& a, const Round& b) { return a.milliseconds < b.milliseconds; });
    const Round& best = runs.front();
    // With an even number of rounds this is the upper of the two middle ones: index 2 of 4.
    const Round& median = runs[runs.size() / 2];
    // The smallest memory of any round, which need not be the fastest one; the libraries are those
    // of the fastest.
    long least_resident = best.resident_kib;
    for (const auto& run : runs) least_resident = std::min(least_resident, run.resident_kib);
    std::vector<std::string> network;
    for (const auto& name : best.libraries) {
      for (const char* prefix : watched) {
        // Matches the start of the name, so "libssl" finds "libssl.so.3". The break keeps a name
        // from being listed twice.
        if (name.rfind(prefix, 0) == 0) {
          network.push_back(name);
          break;
        }
      }
    }
    std::printf(
        "%s\n  first answer: best %.1f ms, median %.1f ms; resident at the answer %.1f MiB;"
        " %zu shared libraries mapped, %zu of them network/TLS/key store/GLib\n",
        programs[i].c_str(), best.milliseconds, median.milliseconds,
        static_cast<double>(least_resident) / 1024.0, best.libraries.size(), network.size());
    if (!network.empty()) {
      std::printf("  ");
      for (const auto& name : network) std::printf(" %s", name.c_str());
      std::printf("\n");
    }
  }
  if (programs.size() == 2) {
    // The runs are sorted by now, so front() is the fastest. Below 1, the first program answered
    // sooner.
    std::printf("ratio (first / second), best first answer: %.2f\n",
                results[0].front().milliseconds / results[1].front().milliseconds);
  }
  return 0;
}
