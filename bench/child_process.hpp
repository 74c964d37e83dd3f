#pragma once
// Runs this benchmark program again as a child with one variable added to
// its environment, and hands back what the child printed: a benchmark of a
// first call or a fresh process measures in a process that has done nothing
// before. The child's main sees the variable and runs its case instead of
// the benchmarks.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace rulka::bench {

// The child's standard output, or nothing when it could not start or did
// not exit with status 0.
inline std::optional<std::string> run_child_with(const std::string& name, const std::string& value) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, channel[0]);
  const std::string variable = name + "=" + value;
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* arguments[] = {program, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program, &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(channel[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(channel[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(channel[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

// The process's peak and present resident size (VmHWM, VmRSS), in MB.
inline std::pair<double, double> resident_megabytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  double peak = 0, now = 0;
  if (status == nullptr) return {0, 0};
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    double kb = 0;
    if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) peak = kb / 1024.0;
    if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) now = kb / 1024.0;
  }
  std::fclose(status);
  return {peak, now};
}

}  // namespace rulka::bench
