/*
 * Builds the variables for a child process in three steps: a starting set, either two fixed
 * entries or this process's own filtered ones, then the removal of unset names, then the terminal,
 * locale and caller's entries on top. Names are compared exactly, and the result holds copies, so
 * this process's environment is read but not changed.
 */
#include "support/child_environment.h"

#include <algorithm>
#include <iterator>
#include <string_view>

// POSIX has the program declare it; glibc declares it too, under _GNU_SOURCE.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace support {
namespace {

// Variables that change how a program sees its terminal; the child never inherits them.
bool changes_the_terminal(std::string_view name) {
  static constexpr std::string_view dropped[] = {"TERM",
                                                 "LANG",
                                                 "LANGUAGE",
                                                 "COLORTERM",
                                                 "LINES",
                                                 "COLUMNS",
                                                 "TMUX",
                                                 "TMUX_PANE",
                                                 "STY",
                                                 "TERM_PROGRAM",
                                                 "TERM_PROGRAM_VERSION",
                                                 "VTE_VERSION",
                                                 "SSH_CONNECTION",
                                                 "SSH_CLIENT",
                                                 "SSH_TTY",
                                                 "NO_COLOR",
                                                 "ESCDELAY"};
  // Covers the whole LC_ family, such as LC_CTYPE, without listing it; a name shorter than three
  // characters simply fails the comparison.
  if (name.substr(0, 3) == "LC_") return true;
  return std::find(std::begin(dropped), std::end(dropped), name) != std::end(dropped);
}

std::string variable_name(std::string_view entry) {
  // With no = in the entry, find gives npos and the whole entry counts as the name.
  return std::string(entry.substr(0, entry.find('=')));
}

// The variables a clean environment starts with, or the inherited ones that may stay.
std::vector<std::string> start_of(const ChildEnvironment& policy) {
  // A non-empty home replaces the inherited environment entirely, so not even unrelated variables
  // come through.
  if (!policy.clean_home.empty()) {
    return {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + policy.clean_home};
  }
  std::vector<std::string> inherited;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!changes_the_terminal(variable_name(*entry))) inherited.emplace_back(*entry);
  }
  return inherited;
}

}  // namespace

std::vector<std::string> child_environment(const ChildEnvironment& policy) {
  std::vector<std::string> added = {"TERM=" + policy.term};
  if (!policy.locale.empty()) {
    added.push_back("LANG=" + policy.locale);
    added.push_back("LC_ALL=" + policy.locale);
  }
  // The caller's entries come last so that TERM=vt100 in set replaces the TERM made from
  // policy.term.
  added.insert(added.end(), policy.set.begin(), policy.set.end());

  std::vector<std::string> result = start_of(policy);
  const auto unset = [&](const std::string& name) {
    return std::find(policy.unset.begin(), policy.unset.end(), name) != policy.unset.end();
  };
  std::erase_if(result, [&](const std::string& entry) { return unset(variable_name(entry)); });
  for (const std::string& entry : added) {
    const std::string name = variable_name(entry);
    // The name is tested again here because the pass above saw only the starting set: unset wins
    // even over an entry in set.
    if (unset(name)) continue;
    // a later entry for the same name wins
    std::erase_if(result, [&](const std::string& old) { return variable_name(old) == name; });
    result.push_back(entry);
  }
  return result;
}

}  // namespace support
