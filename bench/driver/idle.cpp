/*
 * Measures what a program costs while no key is pressed, and turns the figures into table rows.
 * Two periods follow each other: the first quiet seconds, for wake-ups alone, then the longer idle
 * period, for processor time and wake-ups, with a reference process running beside it. Each figure
 * is the difference between two usage samples, divided by the time that really passed where it is
 * a rate. The rows are built later from the results of all runs, and only the program's own
 * figures are judged against the limits.
 */
#include "bench/driver/idle.h"

#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace bench {
namespace {

using std::chrono::seconds;

// A child that only sleeps in poll for pause_ms at a time, for ever: what a given number of
// wake-ups a second costs on this machine. Killed and reaped on destruction.
class WakeReference {
 public:
  // The child never leaves the loop, so it cannot return from the constructor and run the parent's
  // code. With no descriptors, poll does nothing but wait for its timeout.
  explicit WakeReference(int pause_ms) : pid_(fork()) {
    if (pid_ == -1) throw std::runtime_error("fork of the wake-up reference failed");
    if (pid_ == 0) {
      for (;;) poll(nullptr, 0, pause_ms);
    }
  }
  ~WakeReference() { support::kill_and_reap(pid_); }
  // A copy would hold the same pid, and both destructors would kill and reap it.
  WakeReference(const WakeReference&) = delete;
  WakeReference& operator=(const WakeReference&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

double seconds_since(Clock::time_point start) {
  return support::milliseconds_between(start, Clock::now()) / 1000.0;
}

// Wake-ups a second over the first quiet seconds; gives their output.
Chunks measure_first_quiet(ProgramRun& run, RunResult& result) {
  const support::ProcessUsage first = run.usage();
  // The measured time is the divisor, not the nominal one, as collecting may take a little longer:
  // 30 switches in 10 s make 3 a second. If either sample is invalid, the result's field keeps the
  // value it had.
  const auto start = Clock::now();
  Chunks output =
      collect(run.child(), seconds{first_quiet_seconds}, seconds{first_quiet_seconds}, false)
          .chunks;
  const support::ProcessUsage last = run.usage();
  if (first.valid && last.valid) {
    result.first_quiet_wakeups_per_second =
        static_cast<double>(last.context_switches - first.context_switches) / seconds_since(start);
  }
  return output;
}

}  // namespace

void measure_idle(ProgramRun& run, const Options& options, std::ofstream& log, RunResult& result) {
  // This must come before the first sample, or work on the last key would count as idle. What it
  // collects is left out of the idle output.
  collect(run.child(), std::chrono::milliseconds{50}, seconds{1}, false);  // the last answer
  // The first quiet seconds, apart: a program may wake more often just after a key.
  Chunks output = measure_first_quiet(run, result);
  // Beside it, a process that does nothing but wake 20 times a second: the machine's own
  // price of such wake-ups, measured over the same seconds.
  const WakeReference reference(50);
  const support::ProcessUsage first = run.usage();
  const support::ProcessUsage reference_first = support::usage_of(reference.pid());
  const auto start = Clock::now();
  const Chunks idle =
      collect(run.child(), seconds{options.idle_seconds}, seconds{options.idle_seconds}, false)
          .chunks;
  const support::ProcessUsage last = run.usage();
  const support::ProcessUsage reference_last = support::usage_of(reference.pid());
  const double elapsed = seconds_since(start);
  // The output covers both periods, unlike the processor time and wake-ups below, which cover the
  // second alone.
  output.insert(output.end(), idle.begin(), idle.end());
  run.show(output);
  result.idle_output_bytes = bytes_of(output);
  if (first.valid && last.valid) {
    // Nanoseconds of processor time over nanoseconds elapsed: 5,000,000 ns in 10 s is 0.05 % of
    // one core.
    result.idle_cpu_percent =
        static_cast<double>(last.cpu_ns - first.cpu_ns) / (elapsed * 1e9) * 100.0;
    result.idle_cpu_ticks = static_cast<double>(last.cpu_ticks - first.cpu_ticks);
    result.idle_wakeups_per_second =
        static_cast<double>(last.context_switches - first.context_switches) / elapsed;
  }
  result.reference_cpu_percent =
      static_cast<double>(reference_last.cpu_ns - reference_first.cpu_ns) / (elapsed * 1e9) * 100.0;
  log << run.program().name << " idle " << elapsed << " s: cpu_ns " << last.cpu_ns - first.cpu_ns
      << " ticks " << last.cpu_ticks - first.cpu_ticks << " switches "
      << last.context_switches - first.context_switches << " output bytes "
      << result.idle_output_bytes << "\n";
}

void add_idle_rows(const Results& results, const Options& options, Table& table) {
  const Runs& ours = results.ours;
  const Runs& theirs = results.theirs;
  Row cpu{"idle processor time", "% core", per_run(ours, &RunResult::idle_cpu_percent),
          per_run(theirs, &RunResult::idle_cpu_percent), "<= 0.1 % of one core"};
  // NaN means no figure. Without this test the comparison would be false and count as a failed
  // limit.
  cpu.verdict = std::isnan(cpu.ours) ? "-" : verdict(cpu.ours <= 0.1);
  cpu.note = "utime+stime ticks over " + std::to_string(options.idle_seconds) +
             " s: " + number(per_run(ours, &RunResult::idle_cpu_ticks), 0) + " vs " +
             number(per_run(theirs, &RunResult::idle_cpu_ticks), 0);
  table.push_back(cpu);
  Row reference{"  reference: 20 wake-ups a second", "% core",
                per_run(ours, &RunResult::reference_cpu_percent),
                per_run(theirs, &RunResult::reference_cpu_percent), "(for information)"};
  reference.note = "20 wake-ups a second and no work, beside each program";
  table.push_back(reference);
  table.push_back(Row{"idle wake-ups, first " + std::to_string(first_quiet_seconds) + " quiet s",
                      "1/s", per_run(ours, &RunResult::first_quiet_wakeups_per_second),
                      per_run(theirs, &RunResult::first_quiet_wakeups_per_second),
                      "(for information)"});
  Row wake{"idle wake-ups after them", "1/s", per_run(ours, &RunResult::idle_wakeups_per_second),
           per_run(theirs, &RunResult::idle_wakeups_per_second), "<= 1 a second"};
  // The limit applies to the second period only; the wake-ups just after a key have their own row
  // above, without a verdict.
  wake.verdict = std::isnan(wake.ours) ? "-" : verdict(wake.ours <= 1.0);
  wake.note = "over " + std::to_string(options.idle_seconds) + " s, from " +
              std::to_string(first_quiet_seconds) + " s after the last key";
  table.push_back(wake);
}

}  // namespace bench
