// SPDX-License-Identifier: MIT
#include "io/PendingTemporaries.h"

#include "Error.h"
#include "io/FileReplacement.h"
#include "io/ReplacementGroup.h"

#include "Children.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

namespace {

TEST(PendingTemporaries, NoSlotIsEverTakenByTwoThreads)
{
    // Many threads take slots and give them back, each holding a few at
    // once; a slot handed out while another thread holds it is found by the
    // mark each holder sets and clears.
    constexpr int kThreads = 16;
    constexpr int kRounds = 20000;
    constexpr int kHeld = 3;
    // Indexed by slot number, so every slot handed out must be below 4096. Zero means that nobody
    // holds the slot, which is why the threads are numbered from 1.
    std::vector<std::atomic<int>> holders(4096);
    std::atomic<int> twice { 0 };
    std::atomic<int> taken { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread spins until all have been started, so that they compete for the slots
            // instead of running one after another.
            while (!go.load()) {
            }
            const std::string name = ".graf.bmp.thread" + std::to_string(t) + ".tmp";
            for (int round = 0; round < kRounds; ++round) {
                int slots[kHeld];
                for (int& slot : slots) {
                    slot = sg::armPending(AT_FDCWD, name);
                    // A refusal is allowed here. The negative value stays in slots, and the loop
                    // that gives slots back skips it.
                    if (slot < 0)
                        continue;
                    taken.fetch_add(1, std::memory_order_relaxed);
                    // The exchange sets this thread's mark and returns the previous one in a
                    // single step, so of two threads given the same slot the second sees the
                    // first's number.
                    if (holders[static_cast<std::size_t>(slot)].exchange(t) != 0)
                        twice.fetch_add(1);
                }
                for (int& slot : slots) {
                    if (slot < 0)
                        continue;
                    // The mark has to be cleared before the slot is given back. In the other order
                    // a new holder could set its mark in between, and this exchange would wipe it
                    // out and count a clash that never happened.
                    if (holders[static_cast<std::size_t>(slot)].exchange(0) != t)
                        twice.fetch_add(1);
                    sg::disarmPending(slot);
                    // disarmPending() takes the slot by reference and leaves -1 in it, so the
                    // variable no longer names a slot that another thread may own by now.
                    EXPECT_EQ(slot, -1);
                }
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(twice.load(), 0) << "slots held by two threads at once";
    // Without this the test would pass even if every call had been refused, since then nothing
    // could clash.
    EXPECT_GT(taken.load(), 0) << "no slot was ever taken";
}

TEST(PendingTemporaries, AFullTableRefusesAndFreedSlotsComeBack)
{
    std::vector<int> slots;
    for (;;) {
        const int slot = sg::armPending(AT_FDCWD, ".graf.bmp.0123456789abcdef.tmp");
        if (slot < 0)
            break;
        slots.push_back(slot);
        // Also ends the loop if the table never refuses: the first slot beyond the capacity stops
        // the test.
        ASSERT_LE(slots.size(), static_cast<std::size_t>(sg::kPendingCapacity)) << "more slots than the table holds";
    }
    EXPECT_EQ(slots.size(), static_cast<std::size_t>(sg::kPendingCapacity));
    int again = slots.back();
    sg::disarmPending(slots.back());
    // The freed entry is -1 by now. It is dropped, and the slot taken in its place is pushed
    // instead, so the last loop gives back exactly the slots still held.
    slots.pop_back();
    again = sg::armPending(AT_FDCWD, ".graf.bmp.0123456789abcdef.tmp");
    EXPECT_GE(again, 0) << "a freed slot is not taken again";
    slots.push_back(again);
    EXPECT_EQ(sg::armPending(AT_FDCWD, std::string(300, 'n')), -1) << "a name longer than a file name";
    for (int& slot : slots)
        sg::disarmPending(slot);
}

TEST(PendingTemporaries, NoNamedTemporaryIsMadeThatTheTableCannotHold)
{
    // Where the file system has no unnamed files, a save while every slot is
    // taken refuses, and leaves nothing; with a slot free again it saves.
    std::random_device seed;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sinegraph-pending-" + std::to_string(seed()));
    std::filesystem::create_directory(folder);
    const std::string target = (folder / "graf.bmp").string();
    // The table is filled and unnamed files are refused inside the child, so neither carries over
    // to the other tests of this process.
    const auto [status, report] = sg::testing::runInChild([&] {
        sg::testing::refuseUnnamedFiles();
        std::vector<int> slots;
        // The refused value ends the loop before it is stored, so slots holds only slots really
        // taken and slots.back() below is one of them.
        for (int slot; (slot = sg::armPending(AT_FDCWD, ".held.tmp")) >= 0;)
            slots.push_back(slot);
        std::string report;
        try {
            sg::writeFileReplacing(target, std::vector<std::uint8_t>(1000, 'n'));
            // Reached only if the save wrongly succeeds; the text then spoils the comparison of
            // the report at the end.
            report += "saved with the table full";
        } catch (const sg::Error& error) {
            report += error.what();
        }
        // Counted before a slot is freed, so 0 shows that the refused save left neither the target
        // nor a temporary behind.
        report += "|" + std::to_string(std::distance(std::filesystem::directory_iterator(folder), {})) + "|";
        // One free slot is enough for the save that follows, which stands outside the try: a
        // failure there is not turned into part of the report.
        sg::disarmPending(slots.back());
        sg::writeFileReplacing(target, std::vector<std::uint8_t>(1000, 'n'));
        return report + std::to_string(std::filesystem::file_size(target));
    });
    // Removed before the checks below, since a skip or a failed ASSERT returns from the test at
    // once.
    std::filesystem::remove_all(folder);
    if (status == sg::testing::kSkipStatus)
        GTEST_SKIP() << report;
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, "Cannot create file \"" + target + "\". Too many open files|0|1000")
        << "the refusal | files left | the size saved with a slot free";
}

TEST(PendingTemporaries, WithEveryCreatedSlotTakenANewNameIsStillSaved)
{
    // A file the open made needs a slot only for a signal's clean-up: a save
    // without one goes on. A group never holds more new files than there
    // are slots.
    std::random_device seed;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("sinegraph-created-" + std::to_string(seed()));
    std::filesystem::create_directory(folder);
    const std::string target = (folder / "graf.bmp").string();
    const auto [status, report] = sg::testing::runInChild([&] {
        int taken = 0;
        // The slot numbers are not kept, because nothing gives these slots back: the save below
        // must find all of them taken.
        while (sg::armCreated() >= 0)
            ++taken;
        std::string report = std::to_string(taken) + "|";
        sg::writeFileReplacing(target, std::vector<std::uint8_t>(1000, 'n'));
        report += std::to_string(std::filesystem::file_size(target)) + "|";
        return report + (sg::ReplacementGroup::descriptorCapacity() <= sg::kCreatedCapacity ? "fits" : "more than the slots");
    });
    std::filesystem::remove_all(folder);
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, std::to_string(sg::kCreatedCapacity) + "|1000|fits")
        << "the slots taken | the size saved | a group's capacity";
}

} // namespace
