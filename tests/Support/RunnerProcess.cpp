/*
 * Controls a forked runner through its process id, one deadline and a stored exit status. Start
 * sets the deadline, and every later wait goes through WaitStep, which checks the runner and the
 * clock before sleeping. Running only peeks at the child, leaving Wait to collect the status.
 */
#include "Support/RunnerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tools/DataWriter/DataWriter.h"

namespace {

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

CRunnerProcess::~CRunnerProcess() {
  if (!Running()) return;
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
}

// A test at build/tests/suite gives build/runner: the first parent_path drops the file name, the
// second the folder.
std::string CRunnerProcess::Program() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "runner").string();
}

bool CRunnerProcess::Start(const std::vector<std::string>& arguments, const std::vector<Variable>& environment,
                           const std::string& program) {
  if (!std::filesystem::exists(program)) return false;
  const std::string out = m_folder.At("runner.out");
  const std::string err = m_folder.At("runner.err");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The waits share this one deadline: 25 s spent in WaitForText leave Wait only 5 of the 30.
  m_deadline = NowMs() + kWatchdogSeconds * 1000LL;
  m_pid = fork();
  if (m_pid == 0) {
    for (const auto& [name, value] : environment) {
      if (value) {
        setenv(name.c_str(), value, 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    // The test's own signal dispositions are not the runner's.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, SIG_DFL);
    const int outFile = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFile = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Start has already returned true in the parent by the time these fail, so a failure shows
    // only as status 126 or 127 from Wait.
    if (outFile < 0 || errFile < 0 || dup2(outFile, STDOUT_FILENO) < 0 || dup2(errFile, STDERR_FILENO) < 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return m_pid > 0;
}

bool CRunnerProcess::Running() const {
  if (m_pid <= 0 || m_status >= 0) return false;
  siginfo_t info = {};
  // WNOWAIT leaves an ended child to be collected, so Wait can still read its status. With WNOHANG
  // the call also succeeds while the child runs, and a si_pid of 0 tells that case apart.
  return waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool CRunnerProcess::WaitStep() const {
  if (!Running() || NowMs() > m_deadline) return false;
  std::this_thread::sleep_for(kPollInterval);
  return true;
}

// Reads the whole file again at each step, so text written in several pieces is still found.
bool CRunnerProcess::WaitForText(const std::string& path, const std::string& text) const {
  return WaitUntil([&] { return TempFolder::Read(path).find(text) != std::string::npos; });
}

void CRunnerProcess::Signal(int signalNumber) const {
  if (m_pid > 0) kill(m_pid, signalNumber);
}

int CRunnerProcess::Wait() {
  if (m_pid <= 0) return -1;
  // A child can be collected only once, so later calls answer from the stored status.
  if (m_status >= 0) return m_status;
  while (WaitStep()) {
  }
  int status = 0;
  if (Running()) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    // The process is gone and its id may be reused; clearing it keeps Signal and the destructor
    // from reaching another process.
    m_pid = -1;
    return -1;
  }
  waitpid(m_pid, &status, 0);
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m_status;
}

std::vector<uint8_t> RunnerProcess_MinimalGame() {
  DataWriter::CContainer container;
  container.Set("GEN8", [](DataWriter::CDataWriter& w) { WriteGEN8(w, DataWriter::GameHeader{}); });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { WriteOPTN(w, DataWriter::GameOptions{}); });
  return container.Build();
}

std::string RunnerProcess_WriteGame(const TempFolder& folder, const std::vector<uint8_t>& bytes) {
  const std::string path = folder.At("game.win");
  // The temporary stream closes at the end of this statement, so the file is flushed before its
  // path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}
