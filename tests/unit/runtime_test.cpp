#include "console/runtime/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>

namespace {

TEST(runtime, start_program_clears_the_error_and_exit_status) {
  // Both values are made nonzero first, so the zeros below must come from start_program.
  console::raise_error(5);
  console::set_exit_status(1);
  console::start_program();
  EXPECT_EQ(console::last_error(), 0);
  EXPECT_EQ(console::exit_status(), 0);
}

TEST(runtime, first_error_code_sticks_until_cleared) {
  console::start_program();
  console::raise_error(console::error_file_not_found);
  // This second code must be dropped while the first is pending; after clear_error the same code
  // is accepted.
  console::raise_error(console::error_input_past_end);
  EXPECT_EQ(console::last_error(), console::error_file_not_found);
  console::clear_error();
  EXPECT_EQ(console::last_error(), 0);
  console::raise_error(console::error_input_past_end);
  EXPECT_EQ(console::last_error(), console::error_input_past_end);
}

TEST(runtime, end_program_exits_with_status_zero_after_failures) {
  // The error is still pending when end_program runs, and the status must be 0 all the same. The
  // empty pattern accepts any output on stderr.
  EXPECT_EXIT(
      {
        console::start_program();
        console::raise_error(console::error_out_of_string_space);
        console::end_program();
      },
      testing::ExitedWithCode(0), "");
}

TEST(runtime, error_names_cover_known_and_unknown_codes) {
  EXPECT_STREQ(console::error_name(console::error_file_not_found), "file not found");
  EXPECT_STREQ(console::error_name(1234), "error 1234");
}

// The reset function takes no arguments, so its count has to live outside it.
int resets_seen = 0;
void count_reset() {
  ++resets_seen;
}

TEST(runtime, start_program_runs_each_registered_reset) {
  // Registered once per process, so the test also holds when it is run again (--gtest_repeat).
  static const bool registered = console::on_start_program(&count_reset);
  ASSERT_TRUE(registered);
  // Zeroed after registration, since on a repeated run earlier start_program calls have already
  // counted.
  resets_seen = 0;
  console::start_program();
  EXPECT_EQ(resets_seen, 1);
}

// True when fd is open on /dev/null.
bool on_null_device(int fd) {
  // st_rdev identifies the device a node stands for, so the check does not depend on the path used
  // to open it. A closed descriptor fails fstat and gives false.
  struct stat device, null_device;
  return ::fstat(fd, &device) == 0 && ::stat("/dev/null", &null_device) == 0 &&
         S_ISCHR(device.st_mode) && device.st_rdev == null_device.st_rdev;
}

TEST(runtime, closed_standard_descriptors_get_the_null_device) {
  const std::initializer_list<int> closed_sets[] = {{1}, {2}, {0}, {0, 1, 2}, {1, 2}, {0, 2}};
  for (const std::initializer_list<int>& closed : closed_sets) {
    // open returns the lowest free number, so a result above 2 proves that none of 0, 1 and 2 was
    // left closed. The result travels back as the child's exit status, because its standard output
    // may be closed.
    EXPECT_EXIT(
        {
          for (const int fd : closed) ::close(fd);
          console::start_program();
          bool right = true;
          for (const int fd : closed) right = right && on_null_device(fd);
          // The next file opened lies above the standard descriptors.
          const int next = ::open("/dev/zero", O_RDONLY);
          right = right && next > 2;
          // An open standard descriptor is left as it was.
          for (const int fd : {0, 1, 2}) right = right && ::fcntl(fd, F_GETFD) != -1;
          std::_Exit(right ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// The null device put on a closed descriptor does not take what was written for it: a write
// to a closed standard output or error fails as on the closed descriptor, and standard input
// reads as empty.
TEST(runtime, closed_standard_descriptors_refuse_writes_and_read_as_empty) {
  EXPECT_EXIT(
      {
        for (const int fd : {0, 1, 2}) ::close(fd);
        console::start_program();
        bool right = true;
        for (const int fd : {1, 2}) {
          errno = 0;
          right = right && ::write(fd, "x", 1) == -1 && errno == EBADF;
        }
        char byte = 0;
        right = right && ::read(0, &byte, 1) == 0;
        std::_Exit(right ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // An open descriptor, /dev/null too, keeps taking writes.
  EXPECT_EXIT(
      {
        const int null_device = ::open("/dev/null", O_WRONLY);
        ::dup2(null_device, 1);
        console::start_program();
        std::_Exit(::write(1, "x", 1) == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
