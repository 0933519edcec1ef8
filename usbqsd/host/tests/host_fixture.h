#pragma once
// usbqsd run as a process for a test, with a run dir and registry file of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/rundir/run_dir.h"
#include "usbqsd/host/tests/child_process.h"

namespace usbqsd::host::testkit {

// Generous limits: the machine may be loaded.
inline constexpr int kLong = 60000;

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: the control socket's path must fit a socket address.
        static int count = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("usbqsd_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        host_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Starts usbqsd with these options after the test's own run dir and registry, on a
    // machine without serial ports of its own (so that its ports are COM1 and on).
    ChildProcess& StartHost(const std::vector<std::string>& options,
                            const std::string& name = "host") {
        std::filesystem::create_directories(dir_ / "no-serial-devices");
        std::vector<std::string> arguments = {
            "--run-dir",         RunDir().string(),  "--registry",
            Registry().string(), "--serial-devices", (dir_ / "no-serial-devices").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        host_ = std::make_unique<ChildProcess>(USBQSD_PATH, arguments, dir_ / name);
        return *host_;
    }
    // True once every link named is there.
    bool LinksAppear(const std::vector<std::string>& names) const {
        return WaitUntil(kLong, [&] {
            for (const std::string& name : names) {
                if (!std::filesystem::exists(RunDir() / name)) return false;
            }
            return std::filesystem::exists(Socket());
        });
    }
    // SIGTERM, then the exit status.
    int StopHost(int signal = SIGTERM) {
        host_->Signal(signal);
        return host_->Wait(kLong);
    }

    // The test's own run dir; programs find this host alone with USBQSD_RUN_DIR set to it.
    std::filesystem::path RunDir() const { return dir_ / "usbqsd"; }
    std::filesystem::path Registry() const { return dir_ / "registry.db"; }
    std::filesystem::path Socket() const { return platform::rundir::ControlSocketPath(RunDir()); }
    std::filesystem::path Link(const std::string& name) const { return RunDir() / name; }

    std::filesystem::path dir_;
    std::unique_ptr<ChildProcess> host_;
};

}  // namespace usbqsd::host::testkit
