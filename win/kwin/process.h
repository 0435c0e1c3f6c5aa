#pragma once
// Starting outside programs from the GUI thread and waiting for their end.
// Command lines are UTF-8 and are started as they are. Their first word
// names the program: the command interpreter ("cmd.exe"), which is taken
// from the system folder, or a full path (korvane::ProgramFile); no other
// folder is searched, so that nothing lying in the current folder or on PATH
// runs in its place.
//
// A run is the program and everything it starts: they share a job that ends
// them all when korvane ends, whatever ends it, and the run is over when the
// last of them has ended. A program that cannot be put into such a job does
// not run, but on Windows 7 within a job of korvane's own that lets nothing
// break away, where no job can hold it: it then runs alone, and its outcome
// says so (RunOutcome::alone). Within a kwin::StopScope the user may stop a run:
// every process of it is ended and the outcome says it was stopped. A child
// inherits only the handles it is given. A start that fails says why, with
// the step that failed unless it was the program's own start; one that
// fails for a passing shortage of the system is tried again a few times.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvane/run_outcome.h"

namespace kwin {

struct CapturedRun {
  korvane::RunOutcome outcome;
  // The bytes printed on standard output, and on standard error unless it
  // was kept apart, as printed (OEM code page).
  std::string output;
  // The bytes printed on standard error when it was kept apart.
  std::string errors;
};

// Where a child starts and what it gets beside korvane's environment.
struct ChildSetup {
  // Its current folder; empty: the folder of korvane's program file, never
  // the current folder a file dialog may have left anywhere.
  std::string folder;
  // A folder appended to the end of the child's PATH; none when empty.
  std::string pathTail;
  // A captured run: standard error kept apart from standard output, in a
  // file of its own in the temporary folder that goes with the run, instead
  // of on the one pipe.
  bool errorsApart = false;
};

// Takes the bytes a captured child printed since the last call, as they
// arrive.
using OutputSink = std::function<void(std::string_view bytes)>;

// Whether korvane's environment, which its children inherit, defines the
// variable (also with an empty value).
bool EnvironmentDefines(std::string_view name);

// Runs the command line with its window hidden, set up as `setup` says,
// standard output and standard error on one pipe (or standard error apart,
// as the setup says) and standard input on NUL, and returns what its
// processes printed once the run has ended. With a sink, what it
// prints goes to the sink instead, as it arrives: every 50 ms at the
// latest, in pieces the sink takes in about 40 to 70 ms while the program
// prints fast, and before every wait for more once 50 ms are over.
// The pipe is read in chunks of chunkSize bytes while the program runs, so
// the program never blocks on a full pipe; what the programs it started
// print on the pipe they inherited is taken too.
// Throws korvane::Error when the command line is too long to be started or
// names its program by no full path.
CapturedRun RunCapturedProcess(const std::string& commandLine, std::size_t chunkSize,
                               const ChildSetup& setup = {}, const OutputSink& sink = {});

// Whether the program the command line names can start at all: it is
// started as a run's program is, suspended and without a console, and ended
// before any code of it, or of the libraries it loads, has run. Nothing when
// it can start; else the outcome of a start that failed, with the system's
// reason.
// Throws korvane::Error when the command line is too long to be started or
// names its program by no full path.
std::optional<korvane::RunOutcome> CheckStart(const std::string& commandLine);

// Runs the command line in a console window of its own with the given show
// state (SW_HIDE, SW_SHOW, ...), inheriting no handles, and waits for the
// run's end, set up as `setup` says.
// Throws korvane::Error when the command line is too long to be started or
// names its program by no full path.
korvane::RunOutcome RunAndWaitProcess(const std::string& commandLine, int showState,
                                      const ChildSetup& setup = {});

}  // namespace kwin
