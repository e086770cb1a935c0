// Starts the renderer processes of the art build (Render.h) through posix_spawnp and reaps them.
#include "tools/ArtBuild/Render.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

// Keeps a limited pool of renderer processes busy until the job list is used up. RunRenderer fills
// the free places through Start, waits for one child to end, then fills again; a job that fails
// adds a message and the rest carry on.
extern char** environ;

namespace ArtBuild {
namespace {

// Starts one job; returns its process id, or -1 with the reason in error.
pid_t Start(const std::string& renderer, const RenderJob& job, std::string& error) {
  const std::string w = std::to_string(job.width);
  const std::string h = std::to_string(job.height);
  std::vector<std::string> words = {renderer, "-w", w, "-h", h, "-o", job.output, job.source};
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change until the spawn call returns.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The error number is the return value, not errno.
  const int failed = posix_spawnp(&pid, renderer.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed) {
    error = job.source + ": cannot start " + renderer + ": " + std::strerror(failed);
    return -1;
  }
  return pid;
}

std::string DescribeEnd(const std::string& renderer, const RenderJob& job, int status) {
  if (WIFEXITED(status))
    return job.source + ": " + renderer + " failed with status " + std::to_string(WEXITSTATUS(status));
  return job.source + ": " + renderer + " ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

std::vector<std::string> RunRenderer(const std::string& renderer, const std::vector<RenderJob>& jobList, int jobs) {
  std::vector<std::string> errors;
  // Maps each live process to its index in jobList, so an ended one can be traced to its source.
  std::map<pid_t, size_t> running;
  size_t next = 0;
  while (next < jobList.size() || !running.empty()) {
    // At least one place is kept even for jobs of 0 or less; otherwise nothing would start and the
    // outer loop would never finish.
    while (next < jobList.size() && static_cast<int>(running.size()) < std::max(1, jobs)) {
      std::string error;
      const pid_t pid = Start(renderer, jobList[next], error);
      if (pid < 0) {
        errors.push_back(error);
      } else {
        running[pid] = next;
      }
      // Moves on after a failed start too, so no job is tried twice.
      ++next;
    }
    if (running.empty()) continue;
    int status = 0;
    const pid_t done = waitpid(-1, &status, 0);
    if (done < 0 && errno != EINTR) {
      errors.push_back(renderer + ": lost track of its processes: " + std::strerror(errno));
      break;
    }
    const auto found = running.find(done);
    // An interrupted wait gives -1, which is no key here, so the loop simply waits again.
    if (found == running.end()) continue;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      errors.push_back(DescribeEnd(renderer, jobList[found->second], status));
    running.erase(found);
  }
  return errors;
}

}  // namespace ArtBuild
