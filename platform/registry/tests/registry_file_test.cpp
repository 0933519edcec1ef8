// The store as a file: what survives reopening, files that are not stores, and a store
// that cannot write because another process holds the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "platform/registry/registry_store.h"
#include "platform/registry/tests/temp_directory.h"

namespace platform::registry::testing {
namespace {

// The file is opened for in-place writing, so bytes at `at` overwrite without truncating. If that
// open fails, the file is opened again with out alone, which creates it.
void WriteFile(const std::string& path, const std::string& bytes, std::streamoff at = 0) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) file.open(path, std::ios::out | std::ios::binary);
    file.seekp(at);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// This uses a plain SQLite connection of its own, outside the store, to build files the store did
// not write or to hold locks against it.
void RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(RegistryFileTest, ValuesSurviveReopening) {
    TempDirectory dir;
    const std::string path = dir.File("registry.db");
    std::string error;
    {
        auto store = RegistryStore::Open(path, &error);
        ASSERT_NE(store, nullptr) << error;
        ASSERT_EQ(store->SetValue("HKLM\\Enum\\VELQUIN", "PORTNAME", std::string("COM3")),
                  Status::Ok);
    }
    auto store = RegistryStore::Open(path, &error);
    ASSERT_NE(store, nullptr) << error;
    std::string name;
    EXPECT_EQ(store->GetString("hklm\\enum\\velquin", "portname", &name), Status::Ok);
    EXPECT_EQ(name, "COM3");
}

struct BadFile {
    const char* what;
    void (*make)(const std::string& path);
    const char* message;  // part of the error
};

// gtest prints each parameter by its short name rather than as a dump of the struct's bytes.
void PrintTo(const BadFile& file, std::ostream* out) {
    *out << file.what;
}

class BadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFileTest, OpenRefusesWithAClearMessage) {
    TempDirectory dir;
    const std::string path = dir.File("registry.db");
    GetParam().make(path);
    std::string error;
    EXPECT_EQ(RegistryStore::Open(path, &error), nullptr);
    // Both the path and the case's phrase must appear, so the refusal tells which file and why.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFile{"Garbage",
                [](const std::string& path) { WriteFile(path, std::string(4096, '\x5A')); },
                "is not a registry store"},
        BadFile{"ForeignDatabase",
                [](const std::string& path) {
                    // This makes a valid SQLite database whose tables are not the store's; Open
                    // must tell it apart from a file that is not a database at all.
                    RunSql(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
                },
                "another program's data"},
        BadFile{"DamagedPages",
                [](const std::string& path) {
                    {
                        std::string error;
                        auto store = RegistryStore::Open(path, &error);
                        // 300 values of 100 bytes in one group make the file long enough that the
                        // 8192 bytes written from offset 4096 land inside it. The first 4096
                        // bytes, which begin with SQLite's header, stay untouched.
                        store->Atomically([&] {
                            for (int i = 0; i < 300; ++i) {
                                store->SetValue("HKLM\\Data", "v" + std::to_string(i),
                                                std::string(100, 'x'));
                            }
                            return Status::Ok;
                        });
                    }
                    // The inner block has already destroyed the store, so the damage goes to a
                    // file no open store is using.
                    WriteFile(path, std::string(8192, '\x07'), 4096);
                },
                "damaged"},
        BadFile{"Directory",
                [](const std::string& path) { std::filesystem::create_directory(path); },
                "cannot open"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RegistryFileTest, WriteAgainstAHeldFileAnswersStoreErrorAndChangesNothing) {
    TempDirectory dir;
    const std::string path = dir.File("registry.db");
    std::string error;
    // A busy timeout of 0 makes a write that meets a lock fail at once instead of waiting, so the
    // held lock below cannot stall the test.
    auto store = RegistryStore::Open(path, &error, /*busy_timeout_ms=*/0);
    ASSERT_NE(store, nullptr) << error;
    ASSERT_EQ(store->SetValue("HKLM\\Enum", "DebugLevel", 2u), Status::Ok);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's reserved lock: other connections can still read but cannot
    // start writing until COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_EQ(store->SetValue("HKLM\\Enum", "DebugLevel", 3u), Status::StoreError);
    EXPECT_EQ(store->CreateKey("HKLM\\Other"), Status::StoreError);
    // The cause must reach LastError; SQLite's message for a busy database contains "locked".
    EXPECT_NE(store->LastError().find("locked"), std::string::npos) << store->LastError();
    std::uint32_t level = 0;
    EXPECT_EQ(store->GetDword("HKLM\\Enum", "DebugLevel", &level), Status::Ok)
        << "readers go on while another process writes";
    EXPECT_EQ(level, 2u);

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The refused CreateKey left nothing behind, and once the lock is released the write that
    // failed succeeds.
    EXPECT_FALSE(store->KeyExists("HKLM\\Other"));
    EXPECT_EQ(store->SetValue("HKLM\\Enum", "DebugLevel", 3u), Status::Ok);
}

}  // namespace
}  // namespace platform::registry::testing
