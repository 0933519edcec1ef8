#pragma once
// How zmt2-cli ends: 0 on success and one status per kind of failure, each reported
// with a one-line message, so that scripts can tell a missing adapter from a missing
// logger, a broken link or a mistyped command.
#include <stdexcept>
#include <string>

namespace zmt2::cli {

enum class ExitStatus : int {
    Ok = 0,
    Internal = 1,     // anything unforeseen
    BadArgument = 2,  // the command line, or a value the start/stop tab would not allow
    Adapter = 3,      // the adapter cannot be opened or set up
    NoLogger = 4,     // the adapter answers, but no logger is on the line
    LinkError = 5,    // the logger was found, but talking to it failed
    Refused = 6,      // the logger's state forbids the command (samples not downloaded...)
    Output = 7,       // the output file cannot be written
};

// A failure with its exit status; what() is the one-line message.
class CliError : public std::runtime_error {
public:
    CliError(ExitStatus status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    ExitStatus Status() const { return status_; }

private:
    ExitStatus status_;
};

// "bad argument", "adapter", ...: the kind of a failure as --json names it.
const char* ExitStatusName(ExitStatus status);

}  // namespace zmt2::cli
