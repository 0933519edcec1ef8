/*
 * Runs a test's program as a child process through posix_spawn and reaps it by polling. The
 * constructor builds argv and a merged environment, points standard input at /dev/null and
 * standard output and error at two files named after `output`, and starts the child with an empty
 * signal mask. Wait keeps the first status it reaps, so the destructor, RunToEnd and later calls
 * all see the same answer. Out and Err reread their files on each call, so they can be polled
 * while the child runs.
 */
#include "usbqsd/host/tests/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace usbqsd::host::testkit {
namespace {

// A missing file gives an empty string.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path With(const std::filesystem::path& base, const char* extension) {
    std::filesystem::path file = base;
    file += extension;
    return file;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& output,
                           const std::map<std::string, std::string>& environment)
    : output_(output) {
    // argv points into `args`, so `args` must stay alive until the spawn call. argv[0] is the
    // program path.
    std::vector<std::string> args = {program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The test's own environment is copied, each entry split at its first '=' (entries without one
    // are dropped), and then overridden by `environment`. The map also sorts the result by name.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) variables[name] = value;
    std::vector<std::string> env_text;
    for (const auto& [name, value] : variables) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, With(output_, ".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, With(output_, ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child starts with no signal blocked, whatever the test's threads block.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int error =
        ::posix_spawn(&pid_, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno. The attribute objects are
    // freed before the throw.
    if (error != 0) throw std::runtime_error(args[0] + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
    // Wait(0) checks once without waiting. A child that still runs is killed and then reaped, so
    // no zombie is left behind.
    if (Wait(0) == -1) {
        ::kill(pid_, SIGKILL);
        Wait(60000);
    }
}

void ChildProcess::Signal(int signal) const {
    ::kill(pid_, signal);
}

int ChildProcess::Wait(int timeout_ms) {
    // A reaped child cannot be waited for again, so the first status is kept. status_ of -1 means
    // the child is not reaped yet.
    if (status_ != -1) return status_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A child ended by SIGKILL (signal 9) gives 128 + 9 = 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        // With a timeout of 0 the loop checks once. Otherwise it polls every 10 ms until the
        // deadline.
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ChildProcess::Out() const {
    return ReadAll(With(output_, ".out"));
}

std::string ChildProcess::Err() const {
    return ReadAll(With(output_, ".err"));
}

int RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& output, int timeout_ms,
             const std::map<std::string, std::string>& environment) {
    ChildProcess child(program, arguments, output, environment);
    // A child still running at the timeout gives -1, and the destructor then kills it.
    return child.Wait(timeout_ms);
}

}  // namespace usbqsd::host::testkit
