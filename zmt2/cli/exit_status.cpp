/*
 * Maps each exit status to the short name that --json reports for a failure.
 */
#include "zmt2/cli/exit_status.h"

namespace zmt2::cli {

const char* ExitStatusName(ExitStatus status) {
    switch (status) {
        case ExitStatus::Ok:
            return "ok";
        case ExitStatus::BadArgument:
            return "bad argument";
        case ExitStatus::Adapter:
            return "adapter";
        case ExitStatus::NoLogger:
            return "no logger";
        case ExitStatus::LinkError:
            return "link error";
        case ExitStatus::Refused:
            return "refused";
        case ExitStatus::Output:
            return "output";
        case ExitStatus::Internal:
            // Internal breaks out to the return after the switch, which also names any value
            // outside the enumeration as internal.
            break;
    }
    return "internal";
}

}  // namespace zmt2::cli
