/*
 * Describes the viewer and the pager as data with two functions each: one predicts the top line
 * after a key, the other checks the status row. The same driving code can thus run either program
 * and check its screen through shows_top.
 */
#include "bench/paging/paged_program.h"

#include <algorithm>

#include "bench/paging/screen_text.h"
#include "support/child_environment.h"
#include "support/reference/viewer_rules.h"

namespace bench {
namespace {

reference::Move move_of(const std::string& key) {
  if (key == "Down") return reference::Move::down;
  if (key == "Up") return reference::Move::up;
  if (key == "PgDn") return reference::Move::page_down;
  if (key == "PgUp") return reference::Move::page_up;
  if (key == "End") return reference::Move::end;
  if (key == "Home") return reference::Move::home;
  return reference::Move::none;
}

}  // namespace

PagedProgram viewer_program(const std::string& path) {
  const auto next_top = [](const std::string& key, int top, int line_count) {
    return reference::next_top(top, line_count, move_of(key));
  };
  const auto status_shows = [](const support::EmulatorScreen& screen, int top) {
    std::string start = " Line: ";
    start += std::to_string(top);
    start += ' ';
    const std::string status = screen.row_text(1);
    return status.rfind(start, 0) == 0 && status.find("PgUp PgDn Home End") != std::string::npos;
  };
  return PagedProgram{"read", {path}, "\x1b", 2, next_top, status_shows};
}

PagedProgram pager_program(const std::string& path) {
  const auto next_top = [](const std::string& key, int top, int line_count) {
    const int last_top = std::max(1, line_count - 23);
    if (key == "Down") return std::min(top + 1, last_top);
    if (key == "Up") return std::max(top - 1, 1);
    // Paging stops at the last full window: from 1970 of 2000 lines, PgDn gives 1977, not 1994.
    if (key == "PgDn") return std::min(top + 24, last_top);
    if (key == "PgUp") return std::max(top - 24, 1);
    if (key == "End") return last_top;
    if (key == "Home") return 1;
    return top;
  };
  // The top line is ignored here, so the pager's position is proved by the window's text alone.
  const auto status_shows = [](const support::EmulatorScreen& screen, int) {
    return !rtrim(screen.row_text(25)).empty();
  };
  return PagedProgram{"less", {path}, "q", 1, next_top, status_shows};
}

bool shows_top(const support::EmulatorScreen& screen, const PagedProgram& program,
               const std::vector<std::string>& lines, int top) {
  return window_shows(screen, program.first_window_row, lines, top) &&
         program.status_shows(screen, top);
}

std::vector<std::string> measured_environment(const std::string& home) {
  support::ChildEnvironment environment;
  environment.clean_home = home;
  environment.set = {"LESSHISTFILE=-"};
  return support::child_environment(environment);
}

}  // namespace bench
