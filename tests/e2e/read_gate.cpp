// A library preloaded into a program under test (LD_PRELOAD) that holds back one read of one
// file until the test lets it go, so the test can see what the program did before asking for
// those bytes: a file on disk made as slow as a writer that has not written yet. Set by the
// environment; without READ_GATE_FILE every read goes straight through:
//
//   READ_GATE_FILE    the file, matched by device and inode
//   READ_GATE_OFFSET  the first read of the file that starts beyond this byte offset is held
//   READ_GATE_FIFO    a FIFO the held read opens for reading, so the test knows the read is
//                     held once it can open the FIFO for writing; then the read waits for one
//                     byte: 'e' makes it fail with EIO, anything else (or none) lets it go on
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

struct Gate {
  bool armed = false;  // a read is still to be held
  dev_t device = 0;    // the file's identity
  ino_t inode = 0;
  off_t offset = 0;  // reads that start beyond it are held
  const char* fifo = nullptr;
};

Gate make_gate() {
  Gate gate;
  const char* file = std::getenv("READ_GATE_FILE");
  const char* offset = std::getenv("READ_GATE_OFFSET");
  gate.fifo = std::getenv("READ_GATE_FIFO");
  struct stat info;
  if (file == nullptr || offset == nullptr || gate.fifo == nullptr || ::stat(file, &info) != 0) {
    return gate;
  }
  gate.device = info.st_dev;
  gate.inode = info.st_ino;
  gate.offset = static_cast<off_t>(std::atoll(offset));
  gate.armed = true;
  return gate;
}

ReadFunction next_read() {
  static const auto next = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
  return next;
}

bool is_gated_file(int fd, const Gate& gate) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && info.st_dev == gate.device && info.st_ino == gate.inode;
}

// Waits at the FIFO until the test answers; true when the read is to go on.
bool hold(const char* fifo) {
  int fd;
  do {
    fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return true;
  char answer = 0;
  ssize_t got;
  do {
    got = next_read()(fd, &answer, 1);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  return !(got == 1 && answer == 'e');
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  static Gate gate = make_gate();
  if (gate.armed && is_gated_file(fd, gate) && ::lseek(fd, 0, SEEK_CUR) > gate.offset) {
    gate.armed = false;
    const int saved = errno;
    const bool go_on = hold(gate.fifo);
    errno = saved;
    if (!go_on) {
      errno = EIO;
      return -1;
    }
  }
  return next_read()(fd, buffer, count);
}
