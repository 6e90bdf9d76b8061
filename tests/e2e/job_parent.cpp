// A small job parent, as a shell is to its jobs: a program started straight on the
// pseudo-terminal leads its own session, so its process group is orphaned and the system
// would ignore a stop. Started through this, the program gets a process group of its own in
// the test's session; the parent waits while it is stopped and ends as it ended.
//
//   job_parent KIND PROGRAM [ARGUMENT...]
//
//   foreground  the terminal's foreground job
//   background  a background job; SIGUSR1 to the parent is its shell's fg: the job's group
//               becomes the terminal's foreground group and is continued
//   blocked     the same with SIGTTOU blocked in the program
//   orphaned    a background job whose parent has left the session: no shell can continue it
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

pid_t job_group = -1;  // the job's process group, for the parent's fg

void bring_job_to_foreground(int) {
  tcsetpgrp(STDIN_FILENO, job_group);
  kill(-job_group, SIGCONT);
}

// Waits until the child has ended, passing over its stops as a shell does, and gives the status.
int wait_for_end(pid_t child) {
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(child, &status, WUNTRACED);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) _exit(125);
    if (!WIFSTOPPED(status)) return status;
  }
}

// Ends as the child ended: with its exit status, or by the signal that ended it.
[[noreturn]] void end_as(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int sig = WTERMSIG(status);
  signal(sig, SIG_DFL);
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  kill(getpid(), sig);
  _exit(128 + sig);
}

// The orphaned job: the middle process starts the program in a group of its own, then leaves
// the session before the program goes on, and ends as the program ended.
[[noreturn]] void run_orphaned_job(char* const* argv) {
  int gate[2];
  if (pipe(gate) != 0) _exit(126);
  const pid_t program = fork();
  if (program < 0) _exit(126);
  if (program == 0) {
    close(gate[1]);
    char byte = 0;
    while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
    setpgid(0, 0);
    execv(argv[0], argv);
    _exit(127);
  }
  if (setsid() < 0) _exit(124);
  close(gate[1]);  // the program goes on
  end_as(wait_for_end(program));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  const std::string_view kind = argv[1];
  char* const* program_argv = argv + 2;
  const pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    if (kind == "orphaned") run_orphaned_job(program_argv);
    setpgid(0, 0);
    if (kind == "foreground") {
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
    }
    if (kind == "blocked") {
      sigset_t stop;
      sigemptyset(&stop);
      sigaddset(&stop, SIGTTOU);
      sigprocmask(SIG_BLOCK, &stop, nullptr);
    }
    execv(program_argv[0], program_argv);
    _exit(127);
  }
  // The orphaned job's middle process must not lead a group, or it could not leave the session.
  if (kind != "orphaned") setpgid(child, child);
  job_group = child;
  signal(SIGUSR1, bring_job_to_foreground);
  end_as(wait_for_end(child));
}
