#include "bench/driver/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::stringstream stream(directories);
  std::string directory;
  while (std::getline(stream, directory, ':')) {
    std::string candidate = directory.empty() ? std::string(".") : directory;
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

// The text of a /proc file; empty when it cannot be read (the process has gone).
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::int64_t status_field(const std::string& status, const std::string& name) {
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return -1;
  return std::strtoll(status.c_str() + at + name.size() + 2, nullptr, 10);
}

}  // namespace

std::int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

PtyProcess::PtyProcess(const PtyLaunch& launch) {
  if (launch.argv.empty()) throw std::runtime_error("no program given");
  const std::string path = find_program(launch.argv[0]);
  std::vector<std::string> argv = launch.argv, environment = launch.environment;
  std::vector<char*> argv_pointers, env_pointers;
  for (std::string& word : argv) argv_pointers.push_back(word.data());
  argv_pointers.push_back(nullptr);
  for (std::string& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);

  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("grantpt/unlockpt");
  if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) == -1) fail("fcntl");
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) fail("ptsname_r");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.columns);
  if (ioctl(master_, TIOCSWINSZ, &size) == -1) fail("TIOCSWINSZ");
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) fail(std::string("open ") + name);

  int exec_error[2];
  if (pipe2(exec_error, O_CLOEXEC) == -1) fail("pipe2");
  start_ns_ = now_ns();
  pid_ = fork();
  if (pid_ == -1) fail("fork");
  if (pid_ == 0) {
    // The child: async-signal-safe calls only, up to execve.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.cpu >= 0) {
      cpu_set_t only;
      CPU_ZERO(&only);
      CPU_SET(launch.cpu, &only);
      sched_setaffinity(0, sizeof only, &only);  // best effort: an error leaves it unpinned
    }
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTOU}) {
      signal(sig, SIG_DFL);
    }
    int failure = 0;
    if (setsid() == -1 || ioctl(slave_, TIOCSCTTY, 0) == -1) failure = errno;
    if (failure == 0 && (dup2(slave_, 0) == -1 || dup2(slave_, 1) == -1 || dup2(slave_, 2) == -1))
      failure = errno;
    if (failure == 0 && !launch.working_directory.empty() &&
        chdir(launch.working_directory.c_str()) == -1)
      failure = errno;
    if (failure == 0) {
      execve(path.c_str(), argv_pointers.data(), env_pointers.data());
      failure = errno;
    }
    const ssize_t ignored = write(exec_error[1], &failure, sizeof failure);
    (void)ignored;
    _exit(127);
  }
  ::close(exec_error[1]);
  int failure = 0;
  ssize_t got;
  do {
    got = read(exec_error[0], &failure, sizeof failure);
  } while (got == -1 && errno == EINTR);
  ::close(exec_error[0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    reap(true);
    errno = failure;
    fail("cannot start " + path);
  }
}

PtyProcess::~PtyProcess() {
  if (pid_ > 0 && !status_) {
    kill(-pid_, SIGKILL);  // the child leads its own session and process group
    kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

std::int64_t PtyProcess::type(std::string_view bytes) {
  const std::int64_t stamp = now_ns();
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == -1 && errno != EINTR && errno != EAGAIN) {
      fail("typing");
    } else if (n == -1 && errno == EAGAIN) {
      pollfd wait{master_, POLLOUT, 0};
      poll(&wait, 1, 10);
    }
  }
  return stamp;
}

bool PtyProcess::read_some(std::vector<Chunk>& out) {
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      out.push_back(Chunk{now_ns(), std::string(buffer, static_cast<std::size_t>(n))});
      any = true;
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    return any;  // EAGAIN, or EIO once every slave descriptor but ours has gone
  }
}

void PtyProcess::drain(std::vector<Chunk>& out) {
  read_some(out);
}

bool PtyProcess::collect(std::vector<Chunk>& out, std::int64_t quiet_ns, std::int64_t deadline_ns,
                         bool wait_first) {
  const std::int64_t start = now_ns();
  const std::int64_t end = start + deadline_ns;
  bool seen = !wait_first;
  std::int64_t quiet_since = start;
  for (;;) {
    if (read_some(out)) {
      seen = true;
      quiet_since = out.back().time_ns;
    }
    const std::int64_t now = now_ns();
    if (seen && now - quiet_since >= quiet_ns) return true;
    if (now >= end) return false;
    reap(false);
    if (status_) {
      read_some(out);
      return seen;
    }
    // Sleep in poll until output comes or the quiet window could have ended; the kernel wakes
    // poll as soon as the master becomes readable, so the stamp of the next read stays close.
    // Before the first output, look at the child every 10 ms: it may have ended.
    const std::int64_t until =
        seen ? std::min(quiet_since + quiet_ns, end) : std::min(end, now + 10'000'000);
    const std::int64_t left_ms = std::max<std::int64_t>(1, (until - now + 999'999) / 1'000'000);
    pollfd wait{master_, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left_ms));
  }
}

void PtyProcess::reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got == -1 && errno == EINTR);
  if (got == pid_) status_ = status;
}

bool PtyProcess::wait_for_exit(std::vector<Chunk>& out, std::int64_t deadline_ns) {
  const std::int64_t end = now_ns() + deadline_ns;
  while (!status_) {
    read_some(out);
    reap(false);
    if (status_) break;
    if (now_ns() >= end) return false;
    pollfd wait{master_, POLLIN, 0};
    poll(&wait, 1, 5);
  }
  collect(out, 20'000'000, 1'000'000'000, false);
  return true;
}

WakeReference::WakeReference(int pause_ms) {
  pid_ = fork();
  if (pid_ == -1) fail("fork");
  if (pid_ == 0) {
    for (;;) poll(nullptr, 0, pause_ms);
  }
}

WakeReference::~WakeReference() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
  }
}

ProcessUsage PtyProcess::usage() const {
  return usage_of(pid_);
}

ProcessUsage usage_of(pid_t pid) {
  ProcessUsage usage;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string stat = read_file(base + "/stat");
  const std::string status = read_file(base + "/status");
  const std::string schedstat = read_file(base + "/schedstat");
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos || status.empty()) return usage;
  // After the command's closing parenthesis: state is field 3, utime 14 and stime 15.
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  std::int64_t utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::strtoll(field.c_str(), nullptr, 10);
    if (number == 15) stime = std::strtoll(field.c_str(), nullptr, 10);
  }
  usage.cpu_ticks = utime + stime;
  usage.cpu_ns = std::strtoll(schedstat.c_str(), nullptr, 10);
  usage.context_switches = status_field(status, "voluntary_ctxt_switches") +
                           status_field(status, "nonvoluntary_ctxt_switches");
  usage.peak_resident_kb = status_field(status, "VmHWM");
  usage.valid = true;
  return usage;
}

}  // namespace bench
