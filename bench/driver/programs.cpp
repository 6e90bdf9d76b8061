/*
 * Describes the viewer and the pager as Program values, so that frame_complete can judge either
 * one without knowing which it is. Each carries its own first text row and its own test for the
 * status line.
 */
#include "bench/driver/programs.h"

#include "support/child_environment.h"

namespace bench {

Program viewer_program(const Options& options) {
  return Program{"read", {options.read_program}, "\x1b", 2, [](const support::EmulatorScreen& s) {
                   const std::string status = s.row_text(1);
                   // rfind from position 0 matches only at the start of the row, so the same words
                   // further along do not count.
                   return status.rfind(" Line:", 0) == 0 &&
                          status.find("PgUp PgDn Home End") != std::string::npos;
                 }};
}

Program pager_program(const Options& options) {
  return Program{"less", {options.pager}, "q", 1, [](const support::EmulatorScreen& s) {
                   // Text of some kind in the bottom row is enough here.
                   return !rtrim(s.row_text(25)).empty();
                 }};
}

std::vector<std::string> child_environment(const std::string& home) {
  support::ChildEnvironment environment;
  environment.clean_home = home;
  environment.set = {"LESSHISTFILE=-"};
  return support::child_environment(environment);
}

bool frame_complete(const support::EmulatorScreen& screen, const Program& program,
                    const std::vector<std::string>& lines) {
  return window_shows(screen, program.first_window_row, lines, 1) && program.status_shown(screen);
}

}  // namespace bench
