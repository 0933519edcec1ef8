// What the store keeps and how it finds it: keys, values, names without regard to case,
// deletion with sub-keys, and all-or-nothing groups of writes.
#include "platform/registry/registry_store.h"

#include <gtest/gtest.h>

namespace platform::registry {
namespace {

using Names = std::vector<std::string>;

class RegistryStoreTest : public ::testing::Test {
protected:
    // Each test gets its own in-memory store, so no keys are shared between tests.
    std::unique_ptr<RegistryStore> store_ = RegistryStore::OpenInMemory();
};

TEST_F(RegistryStoreTest, KeysAreFoundWithoutRegardToCaseAndKeepTheirSpelling) {
    ASSERT_EQ(store_->CreateKey("HKLM\\Enum\\VELQUIN\\QUAD_SERIAL_INTERFACE\\0000"), Status::Ok);
    EXPECT_TRUE(store_->KeyExists("hklm\\enum\\velquin"));
    // Leading, trailing and doubled backslashes make no difference to which key is found.
    EXPECT_TRUE(store_->KeyExists("\\HKLM\\\\Enum\\VELQUIN\\"));
    // A prefix of a key name is no match; only whole path parts compare.
    EXPECT_FALSE(store_->KeyExists("HKLM\\Enum\\VELQ"));
    // Different case reaches the existing keys, so Enum still has a single sub-key, spelled as
    // first created.
    ASSERT_EQ(store_->CreateKey("hklm\\ENUM\\velquin\\quad_serial_interface\\0001"), Status::Ok);
    EXPECT_EQ(store_->SubKeys("HKLM\\Enum"), Names{"VELQUIN"});
    EXPECT_EQ(store_->SubKeys("hklm\\enum\\Velquin\\QUAD_SERIAL_INTERFACE"),
              (Names{"0000", "0001"}));

    for (const char* name : {"b", "A", "c"}) store_->CreateKey(std::string("HKU\\") + name);
    // Created as b, A, c, the keys come back as A, b, c.
    EXPECT_EQ(store_->SubKeys("HKU"), (Names{"A", "b", "c"})) << "sorted without case";
    EXPECT_TRUE(store_->SubKeys("HKU\\missing").empty());

    // A path made only of separators names no key and answers NotFound instead of creating
    // anything; the empty path given to SetValue gets the same answer.
    EXPECT_EQ(store_->CreateKey("\\\\"), Status::NotFound) << "a path without a name";
    EXPECT_EQ(store_->SetValue("", "x", 1u), Status::NotFound);
}

TEST_F(RegistryStoreTest, ValuesKeepTypeAndSpellingAndAnswerTheirStatus) {
    const std::string key = "HKLM\\Enum\\VELQUIN";
    ASSERT_EQ(store_->SetValue(key, "DebugLevel", 3u), Status::Ok) << "creates the key";
    ASSERT_EQ(store_->SetValue(key, "PORTNAME", std::string("COM5")), Status::Ok);
    ASSERT_EQ(store_->SetValue(key, "", std::string("default")), Status::Ok);
    ASSERT_EQ(store_->SetValue(key, "Big", 0xFFFFFFFFu), Status::Ok);
    // "debuglevel" overwrites DebugLevel; the later ValueNames check shows that the first spelling
    // is kept.
    ASSERT_EQ(store_->SetValue(key, "debuglevel", 7u), Status::Ok) << "the same value";

    std::uint32_t number = 0;
    std::string text;
    EXPECT_EQ(store_->GetDword(key, "DEBUGLEVEL", &number), Status::Ok);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(store_->GetDword(key, "big", &number), Status::Ok);
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_EQ(store_->GetString(key, "PortName", &text), Status::Ok);
    EXPECT_EQ(text, "COM5");
    EXPECT_EQ(store_->GetString(key, "", &text), Status::Ok);
    EXPECT_EQ(text, "default");
    // Names come back in the order they were first set, not sorted, with the unnamed value as an
    // empty string. Sorted, "" and Big would come first.
    EXPECT_EQ(store_->ValueNames(key), (Names{"DebugLevel", "PORTNAME", "", "Big"}));

    number = 42;
    EXPECT_EQ(store_->GetDword(key, "PORTNAME", &number), Status::TypeMismatch);
    EXPECT_EQ(store_->GetString(key, "DebugLevel", &text), Status::TypeMismatch);
    EXPECT_EQ(store_->GetDword(key, "Missing", &number), Status::NotFound);
    EXPECT_EQ(store_->GetDword("HKLM\\Nowhere", "DebugLevel", &number), Status::NotFound);
    // number was 42 before four failing reads of different kinds, and none of them touched it.
    EXPECT_EQ(number, 42u) << "failed reads leave the output alone";

    // The type follows the latest SetValue: PORTNAME was a string and becomes a dword.
    ASSERT_EQ(store_->SetValue(key, "PORTNAME", 12u), Status::Ok) << "type may change";
    Value value;
    EXPECT_EQ(store_->GetValue(key, "portname", &value), Status::Ok);
    EXPECT_EQ(value, Value(12u));

    EXPECT_EQ(store_->DeleteValue(key, "portNAME"), Status::Ok);
    EXPECT_EQ(store_->DeleteValue(key, "PORTNAME"), Status::NotFound);
    EXPECT_EQ(store_->ValueNames(key), (Names{"DebugLevel", "", "Big"}));
}

TEST_F(RegistryStoreTest, DeleteKeyTakesSubKeysAndValuesButNotLookalikes) {
    // BC shares B's prefix, and B_ and B% carry LIKE's wildcard characters. A delete matching by
    // bare prefix or by an unescaped LIKE pattern on the path would take them too.
    store_->SetValue("HKLM\\A\\B", "v", 1u);
    store_->SetValue("HKLM\\A\\B\\C\\D", "v", 2u);
    store_->SetValue("HKLM\\A\\BC", "v", 3u);
    store_->SetValue("HKLM\\A\\B_", "v", 4u);
    store_->SetValue("HKLM\\A\\B%", "v", 5u);

    EXPECT_EQ(store_->DeleteKey("hklm\\a\\b"), Status::Ok);
    // B%, B_, BC is the order after folding to lower case, where '_' sorts before 'c'. Folding to
    // upper case would put BC before B_.
    EXPECT_EQ(store_->SubKeys("HKLM\\A"), (Names{"B%", "B_", "BC"}));
    EXPECT_FALSE(store_->KeyExists("HKLM\\A\\B\\C\\D"));
    EXPECT_EQ(store_->DeleteKey("HKLM\\A\\B"), Status::NotFound);

    store_->CreateKey("HKLM\\A\\B\\C\\D");
    // Recreating a deleted path gives an empty key, so DeleteKey removed D's values as well, not
    // only the key rows.
    EXPECT_TRUE(store_->ValueNames("HKLM\\A\\B\\C\\D").empty()) << "no values come back";
    std::uint32_t number = 0;
    EXPECT_EQ(store_->GetDword("HKLM\\A\\BC", "v", &number), Status::Ok);
    EXPECT_EQ(number, 3u);
}

TEST_F(RegistryStoreTest, AtomicallyKeepsAllWritesOrNone) {
    const Status failed = store_->Atomically([&] {
        store_->SetValue("HKLM\\T", "a", 1u);
        store_->CreateKey("HKLM\\T\\Sub");
        // The inner group joins the outer one, so its NotFound rolls back everything, including
        // the writes the outer body made before it.
        return store_->Atomically([&] {
            store_->SetValue("HKLM\\T", "b", 2u);
            return Status::NotFound;
        });
    });
    EXPECT_EQ(failed, Status::NotFound);
    // Even the key that the first SetValue created is gone.
    EXPECT_FALSE(store_->KeyExists("HKLM\\T"));

    EXPECT_EQ(store_->Atomically([&] { return store_->SetValue("HKLM\\T", "a", 1u); }), Status::Ok);
    EXPECT_EQ(store_->ValueNames("HKLM\\T"), Names{"a"});
}

}  // namespace
}  // namespace platform::registry
