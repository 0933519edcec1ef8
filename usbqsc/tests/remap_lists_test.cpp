// The lists of the COM port remapping and the name an entry stands for.
#include <gtest/gtest.h>

#include <map>

#include "usbqsc/rules/remap_lists.h"

namespace usbqsc {
namespace {

// The lookup maps COM1, COM2, COM5 and COM6 to themselves. The expected head has Default at index
// 0 and for the adapter's own names COM5 and COM6 (indices 5 and 6). The other mapped names carry
// In Use, and unmapped COM3 and COM4 are bare.
TEST(RemapListsTest, AdapterNamesBecomeDefaultAndMappedNamesAreInUse) {
    const std::map<std::string, std::string> map = {
        {"COM1", "COM1"}, {"COM2", "COM2"}, {"COM5", "COM5"}, {"COM6", "COM6"}};
    const auto entries = BuildNewNameList({"COM5", "COM6"}, [&](const std::string& name) {
        const auto it = map.find(name);
        // Names missing from the map give an empty optional, which is how COM3 and COM4 stay
        // offered without a mark.
        return it == map.end() ? std::optional<std::string>() : it->second;
    });
    // Default sits at index 0 and COM1 to COM255 sit at their own numbers, which the last entry
    // checks.
    ASSERT_EQ(entries.size(), 256u);
    const std::vector<std::string> head(entries.begin(), entries.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"Default", "COM1 (In Use)", "COM2 (In Use)", "COM3",
                                              "COM4", "Default", "Default", "COM7"}));
    EXPECT_EQ(entries.back(), "COM255");
}

TEST(RemapListsTest, PrefixSearchIgnoresCaseAndTakesTheFirstEntry) {
    const std::vector<std::string> entries = {"Default", "COM1", "COM10", "com2 (In Use)"};
    EXPECT_EQ(FindEntryWithPrefix(entries, "com1"), 1);
    EXPECT_EQ(FindEntryWithPrefix(entries, "COM10"), 2);
    EXPECT_EQ(FindEntryWithPrefix(entries, "COM2"), 3);
    EXPECT_EQ(FindEntryWithPrefix(entries, "COM3"), -1);
    // An adapter port named com1 in lower case still takes COM1 off the offer.
    const auto entries2 = BuildNewNameList({"com1"}, [](const std::string&) { return std::nullopt; });
    EXPECT_EQ(entries2[1], "Default");
    // COM10 stays, so the lower-case com1 takes off only the entry named COM1, not every entry it
    // begins.
    EXPECT_EQ(entries2[10], "COM10");
}

TEST(RemapListsTest, AnEntryStandsForTheTextBeforeItsFirstSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"COM4 (In Use)", "COM4"}, {"COM12", "COM12"}, {" COM4", " COM4"}, {"Default", "Default"},
    };
    // A leading space is not taken as the cut, so " COM4" stands for itself.
    for (const auto& [entry, name] : cases) EXPECT_EQ(NameOfEntry(entry), name) << entry;
}

}  // namespace
}  // namespace usbqsc
