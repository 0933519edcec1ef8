/*
 * Checks which stored samples a download shows and which memory pages it reads. OrderAndCount caps
 * the samples shown at 2048 and, with roll-over, picks the most recent ones, giving the count, the
 * ring slot of the oldest one shown and how many older ones are skipped. SlotOf walks the ring
 * from that slot, and LogPages turns the slots into ranges of 32-byte pages. AddToHistogram counts
 * one temperature into two-degree classes.
 */
#include "zmt2/logger/download_rules.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using zmt2::ChipKind;

using zmt2::PageRange;
using zmt2::SampleOrder;

TEST(OrderAndCount, ShowsTheFirstSamplesOrWithRollOverTheMostRecent) {
    // The order is {count, first_slot, skipped}. For 5000 samples with roll-over in a ring of
    // 2048, it shows 2048, skips 5000 - 2048 = 2952 and starts at 5000 mod 2048 = 904. Without
    // roll-over only the first 2048 are shown.
    const struct {
        std::int32_t samples;
        bool roll_over;
        std::int32_t ring;
        SampleOrder order;
    } cases[] = {
        {0, false, 2048, {0, 0, 0}},
        {31, true, 2048, {31, 0, 0}},
        {2048, false, 2048, {2048, 0, 0}},
        {2048, true, 2048, {2048, 0, 0}},
        {5000, false, 2048, {2048, 0, 0}},
        {5000, true, 2048, {2048, 904, 2952}},
        {4096, true, 2048, {2048, 0, 2048}},
        // The DS1922 rings of 4096 samples.
        {3000, true, 4096, {2048, 952, 952}},
        {5000, true, 4096, {2048, 2952, 2952}},
        {6144, true, 4096, {2048, 0, 4096}},
        {5000, false, 4096, {2048, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.samples << (c.roll_over ? " with" : " without")
                                          << " roll-over, ring " << c.ring);
        // In a ring of 4096 the shown samples start after the skipped ones: 5000 leaves 4096
        // stored from slot 904, so the 2048 shown start at 904 + 2048 = 2952.
        const SampleOrder order = zmt2::OrderAndCount(c.samples, c.roll_over, c.ring);
        EXPECT_EQ(order.count, c.order.count);
        EXPECT_EQ(order.first_slot, c.order.first_slot);
        EXPECT_EQ(order.skipped, c.order.skipped);
    }
    // Oldest first: after slot 2047 come slots 0 on.
    const SampleOrder wrapped = zmt2::OrderAndCount(5000, true);
    // SlotOf adds the index to the first slot modulo the ring: 904 + 1144 = 2048 wraps to 0.
    EXPECT_EQ(zmt2::SlotOf(wrapped, 0, 2048), 904);
    EXPECT_EQ(zmt2::SlotOf(wrapped, 2047 - 904, 2048), 2047);
    EXPECT_EQ(zmt2::SlotOf(wrapped, 2048 - 904, 2048), 0);
}

TEST(LogPages, ThePagesThatHoldTheSamplesShown) {
    // Ranges are {first page, page count} from log_page, with 32-byte pages. For example, 3000
    // samples in a ring of 4096, two bytes each, run from byte 1904 (page 59) to 5999 (page 187),
    // which is 129 pages. Even no samples reads one page.
    const struct {
        std::int32_t samples;
        bool roll_over;
        std::int32_t log_page, sample_bytes, ring;
        std::vector<PageRange> pages;
    } cases[] = {
        {0, false, 128, 1, 2048, {{128, 1}}},
        {31, false, 128, 1, 2048, {{128, 1}}},
        {32, false, 128, 1, 2048, {{128, 2}}},
        {2047, false, 128, 1, 2048, {{128, 64}}},
        {5000, true, 128, 1, 2048, {{128, 64}}},
        {0, false, 128, 2, 2048, {{128, 1}}},
        {16, false, 128, 2, 2048, {{128, 2}}},
        {5000, true, 128, 2, 2048, {{128, 128}}},
        // DS1922: the most recent 2048 of a ring of 4096, in one range or two.
        {2048, true, 128, 2, 4096, {{128, 128}}},
        {3000, true, 128, 2, 4096, {{128 + 59, 129}}},             // slots 952..2999
        {5000, true, 128, 2, 4096, {{128 + 184, 72}, {128, 57}}},  // 2952..4095, 0..903
        {5000, false, 128, 2, 4096, {{128, 128}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.samples << " samples, ring " << c.ring);
        const SampleOrder order = zmt2::OrderAndCount(c.samples, c.roll_over, c.ring);
        EXPECT_EQ(zmt2::LogPages(order, c.samples, c.log_page, c.sample_bytes, c.ring), c.pages);
    }
}

TEST(AddToHistogram, TwoDegreeClassesFromTheBottomOfTheRange) {
    // Classes are two degrees wide from the bottom of the range, -40 °C for DS1922L and 0 °C for
    // DS1922T, so 0 °C on DS1922L is (0 + 40) / 2 = class 20. Values below the bottom go to class
    // 0, and those from 88 or 128 °C up are not counted.
    const struct {
        ChipKind chip_type;
        float celsius;
        int klass;  // -1: not counted
    } cases[] = {
        {ChipKind::DS1922L, -55.0f, 0},  {ChipKind::DS1922L, -38.01f, 0},
        {ChipKind::DS1922L, -38.0f, 1},  {ChipKind::DS1922L, -36.5f, 1},
        {ChipKind::DS1922L, 0.0f, 20},   {ChipKind::DS1922L, 86.0f, 63},
        {ChipKind::DS1922L, 87.99f, 63}, {ChipKind::DS1922L, 88.0f, -1},
        {ChipKind::Family21, 85.5f, 62}, {ChipKind::DS1922T, 1.99f, 0},
        {ChipKind::DS1922T, 2.0f, 1},    {ChipKind::DS1922T, 127.9f, 63},
        {ChipKind::DS1922T, 128.0f, -1}, {ChipKind::DS1923, -40.0f, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh zeroed histogram, so at most one class may hold 1.
        std::array<std::uint16_t, zmt2::kHistogramClasses> histogram{};
        zmt2::AddToHistogram(histogram, c.chip_type, c.celsius);
        std::array<std::uint16_t, zmt2::kHistogramClasses> expected{};
        if (c.klass >= 0) expected[static_cast<std::size_t>(c.klass)] = 1;
        EXPECT_EQ(histogram, expected)
            << "type " << zmt2::ProfileOf(c.chip_type).Name << ", " << c.celsius;
    }
}

}  // namespace
