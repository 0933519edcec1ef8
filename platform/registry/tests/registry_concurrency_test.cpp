// Several writers on one store file, in threads of one process and in two processes: no
// write is lost, and read-modify-write groups do not interleave.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_directory.h"

namespace platform::registry::testing {
namespace {

constexpr int kRounds = 100;
const std::string kKey = "HKLM\\Shared";

// kRounds times: add one to the shared counter and set a value of the writer's own.
bool Work(RegistryStore& store, const std::string& writer) {
    for (int i = 0; i < kRounds; ++i) {
        // Reading Count, incrementing it and setting the writer's own value run as one group. If
        // two groups interleaved, both could read the same Count and one increment would be lost,
        // leaving the total below kRounds times the number of writers.
        const Status status = store.Atomically([&] {
            std::uint32_t count = 0;
            const Status read = store.GetDword(kKey, "Count", &count);
            // On the first group the key does not exist yet; NotFound leaves count at 0, so the
            // counter starts at 1.
            if (read != Status::Ok && read != Status::NotFound) return read;
            if (const Status write = store.SetValue(kKey, "Count", count + 1);
                write != Status::Ok) {
                return write;
            }
            // Names such as a0 to a99 differ per writer and round, so each group adds exactly one
            // new value name.
            return store.SetValue(kKey, writer + std::to_string(i), std::uint32_t(i));
        });
        // The first failed group stops this writer; the caller prints LastError for the cause.
        if (status != Status::Ok) return false;
    }
    return true;
}

void ExpectAllWrites(const std::string& path, const std::vector<std::string>& writers) {
    std::string error;
    auto store = RegistryStore::Open(path, &error);
    ASSERT_NE(store, nullptr) << error;
    std::uint32_t count = 0;
    ASSERT_EQ(store->GetDword(kKey, "Count", &count), Status::Ok);
    EXPECT_EQ(count, kRounds * writers.size());
    // With two writers and 100 rounds, Count must be 200 and the key must hold 201 names: Count
    // plus one per group.
    EXPECT_EQ(store->ValueNames(kKey).size(), 1 + kRounds * writers.size());
}

TEST(RegistryConcurrencyTest, TwoStoresOnOneFileLoseNoWrite) {
    TempDirectory dir;
    const std::string path = dir.File("registry.db");
    std::string error;
    // These are two separate store objects on one path, each driven from its own thread, so the
    // file is the only thing they share.
    auto first = RegistryStore::Open(path, &error);
    auto second = RegistryStore::Open(path, &error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_NE(second, nullptr) << error;
    bool first_ok = false, second_ok = false;
    std::thread a([&] { first_ok = Work(*first, "a"); });
    std::thread b([&] { second_ok = Work(*second, "b"); });
    a.join();
    b.join();
    EXPECT_TRUE(first_ok) << first->LastError();
    EXPECT_TRUE(second_ok) << second->LastError();
    ExpectAllWrites(path, {"a", "b"});
}

TEST(RegistryConcurrencyTest, AnotherProcessWritingAtTheSameTimeLosesNothing) {
    TempDirectory dir;
    const std::string path = dir.File("registry.db");
    std::string error;
    // The returned store is destroyed at the end of this statement, so the file exists before the
    // fork but no open store is carried into the child.
    ASSERT_NE(RegistryStore::Open(path, &error), nullptr) << error;  // made before the fork

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::string child_error;
        auto store = RegistryStore::Open(path, &child_error);
        // _exit leaves without running gtest teardown or the static destructors that fork copied
        // into the child; only the exit status, 0 or 1, reports back.
        _exit(store && Work(*store, "child") ? 0 : 1);
    }
    auto store = RegistryStore::Open(path, &error);
    ASSERT_NE(store, nullptr) << error;
    EXPECT_TRUE(Work(*store, "parent")) << store->LastError();
    int child_status = 0;
    ASSERT_EQ(waitpid(child, &child_status, 0), child);
    EXPECT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0);
    ExpectAllWrites(path, {"parent", "child"});
}

// The driver's host program and the utility open the store together at every boot, the
// first time on a file that does not exist yet: every process gets the store.
TEST(RegistryConcurrencyTest, ProcessesOpeningANewStoreAtOnceAllGetIt) {
    // This kRounds shadows the file's constant: ten rounds, each in a new directory, with eight
    // processes racing to create one store.
    constexpr int kProcesses = 8;
    constexpr int kRounds = 10;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        TempDirectory dir;
        const std::string path = dir.File("registry.db");
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                // The child must close its own copy of the write end, or its read would never see
                // end of file. Once every write end is closed, read returns 0 in all children
                // together.
                close(gate[1]);
                char byte = 0;
                while (read(gate[0], &byte, 1) > 0) {
                }  // all start when the gate closes
                std::string error;
                auto store = RegistryStore::Open(path, &error);
                const bool ok = store && store->SetValue(kKey, "P" + std::to_string(i),
                                                         std::uint32_t(i)) == Status::Ok;
                if (!ok) std::fprintf(stderr, "process %d: %s\n", i, store ? store->LastError().c_str() : error.c_str());
                _exit(ok ? 0 : 1);
            }
            children.push_back(child);
        }
        close(gate[0]);
        // Closing the parent's write end is what opens the gate.
        close(gate[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // Failures are counted rather than asserted, so every child of every round is still
            // reaped; the total is checked once at the end.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        std::string error;
        auto store = RegistryStore::Open(path, &error);
        ASSERT_NE(store, nullptr) << error;
        // The processes set P0 to P7, so exactly eight names must exist, whatever order they ran
        // in.
        EXPECT_EQ(store->ValueNames(kKey).size(), static_cast<std::size_t>(kProcesses))
            << "round " << round;
    }
    EXPECT_EQ(failed, 0) << "of " << kProcesses * kRounds << " processes";
}

}  // namespace
}  // namespace platform::registry::testing
