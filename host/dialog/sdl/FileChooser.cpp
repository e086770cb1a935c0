/*
 * Picks a chooser program, builds its argument vector, starts it with its output on a pipe and
 * reads the chosen path from there. The vector is built apart from the run because the two
 * programs differ in option names, filter syntax and argument order. The call blocks until the
 * program ends.
 */
#include "host/dialog/sdl/FileChooser.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Files/Code/Console.h"

extern char** environ;

namespace {

// "*.png;*.jpg" as "*.png *.jpg".
std::string Patterns(const std::string& patterns) {
  std::string out = patterns;
  for (char& c : out) {
    if (c == ';') c = ' ';
  }
  return out;
}

// An empty name leaves "folder/", which names the folder itself; with both empty the result is
// empty.
std::string StartPath(const FileDialogRequest& request) {
  if (request.directory.empty()) return request.name;
  return request.directory + "/" + request.name;
}

// True when the program is found on PATH.
bool OnPath(const std::string& program) {
  const char* const path = std::getenv("PATH");
  if (!path) return false;
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    // For "/usr/bin:/bin" the first colon is at 8, giving "/usr/bin"; the search resumes at 9 and
    // takes the rest.
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::vector<std::string> FileChooser_Arguments(const std::string& program, const FileDialogRequest& request) {
  std::vector<std::string> args{program};
  if (program == "zenity") {
    args.push_back("--file-selection");
    if (request.save) {
      args.push_back("--save");
      args.push_back("--confirm-overwrite");
    }
    if (!request.title.empty()) args.push_back("--title=" + request.title);
    if (!StartPath(request).empty()) args.push_back("--filename=" + StartPath(request));
    for (const auto& [name, patterns] : request.filters) {
      args.push_back("--file-filter=" + name + " | " + Patterns(patterns));
    }
    return args;
  }
  args.push_back(request.save ? "--getsavefilename" : "--getopenfilename");
  // The start path and the filter are positional, so "." holds the first place when there is no
  // path.
  args.push_back(StartPath(request).empty() ? "." : StartPath(request));
  std::string filter;
  for (const auto& [name, patterns] : request.filters) {
    if (!filter.empty()) filter += "\n";
    // {"Images", "*.png;*.jpg"} becomes "*.png *.jpg|Images".
    filter += Patterns(patterns) + "|" + name;
  }
  if (!filter.empty()) args.push_back(filter);
  if (!request.title.empty()) {
    args.push_back("--title");
    args.push_back(request.title);
  }
  return args;
}

bool FileChooser_Run(const FileDialogRequest& request, std::string* path) {
  const char* const program = OnPath("zenity") ? "zenity" : OnPath("kdialog") ? "kdialog" : nullptr;
  if (!program) {
    g_RunnerLog->Output("DIALOG: no file chooser (zenity or kdialog) is installed; the dialog is cancelled\n");
    return false;
  }
  const std::vector<std::string> args = FileChooser_Arguments(program, request);
  std::vector<char*> argv;
  // The pointers lead into args, which must stay unchanged until the spawn.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this end stays open here, the read below would never see the end of the output.
  close(fds[1]);
  std::string output;
  if (!failed) {
    char chunk[512];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      output.append(chunk, size_t(n));
    }
  }
  close(fds[0]);
  if (failed) return false;
  int status = 0;
  // Waiting comes after reading: a program blocked on a full pipe would not exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // A non-zero exit, a death by signal or empty output counts as no choice, and path stays
  // untouched.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty()) return false;
  *path = output;
  return true;
}
