/*
 * Starts programs with posix_spawn, their three standard streams tied to files, and collects their
 * exit status. Both run_child() and StartedChild go through start() and reap(); the first waits at
 * once and reads the files back, the second keeps the process id until the test waits or kills. A
 * process id is reaped once, since the system may give it to another process afterwards.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "support/child_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace corvell::testing {

namespace {

std::vector<std::string> environment_with(
    const std::map<std::string, std::optional<std::string>>& env_changes) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    // Only the first equals sign splits, so "A=b=c" gives the name "A" and the value "b=c"; an
    // entry with no equals sign is left out.
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : env_changes) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> texts;
  for (const auto& [name, value] : env) texts.push_back(name + "=" + value);
  return texts;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged while the
// result is in use. The null at the end marks where the array stops, as exec-style calls require.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

int start(const std::string& program, const std::vector<std::string>& args,
          const std::string& in_path, const std::string& out_path, const std::string& err_path,
          const std::map<std::string, std::optional<std::string>>& env_changes) {
  auto env_texts = environment_with(env_changes);
  auto envp = pointers(env_texts);
  std::vector<std::string> argv_texts{program};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto argv = pointers(argv_texts);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These opens take place in the child, in this order, and put the files on descriptors 0, 1 and
  // 2; the test's own streams stay as they are.
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  // The error comes back as the return value, not through errno. The program is taken as a path,
  // with no search through PATH.
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  return pid;
}

int reap(int pid) {
  int status = 0;
  // A signal handled by the test process can interrupt the wait, which is then simply repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input,
                      const std::map<std::string, std::optional<std::string>>& env_changes) {
  TempDir files;
  write_text(files / "stdin", input);
  // With files in place of pipes, a child that writes a lot cannot block on a full pipe while
  // nobody reads.
  const int pid = start(program, args, (files / "stdin").string(), (files / "stdout").string(),
                        (files / "stderr").string(), env_changes);
  ChildResult result;
  // The child must have ended before its files are read, or the output could be cut short.
  result.exit_code = reap(pid);
  result.out = read_text(files / "stdout");
  result.err = read_text(files / "stderr");
  return result;
}

StartedChild::StartedChild(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input_path, const std::string& output_path,
                           const std::map<std::string, std::optional<std::string>>& env_changes)
    : child_(start(program, args, input_path, output_path, "/dev/null", env_changes)) {}

StartedChild::~StartedChild() {
  kill_now();
}

void StartedChild::kill_now() {
  if (child_ <= 0) return;
  // The member is cleared before the kill, so a later call or the destructor finds 0 and never
  // signals an id that was already reaped.
  const auto pid = static_cast<pid_t>(std::exchange(child_, 0));
  ::kill(pid, SIGKILL);
  reap(pid);
}

int StartedChild::wait() {
  // A second wait, or one after kill_now(), has no child left and gives -1.
  if (child_ <= 0) return -1;
  return reap(static_cast<pid_t>(std::exchange(child_, 0)));
}

}  // namespace corvell::testing
