// SPDX-License-Identifier: MIT
#include "io/ReplacementGroup.h"

#include "Error.h"
#include "io/FileReplacement.h"

#include "Children.h"
#include "PrivateMount.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class Group : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.made()) << m_scratch.error(); }

    std::string path(const std::string& name) const { return m_scratch.path(name); }
    static void writeAll(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static Bytes bytesOf(std::size_t index, std::size_t size) { return Bytes(size, static_cast<std::uint8_t>('a' + index)); }

    // Saves the files in rounds on this thread, as a caller of the group
    // does; the rounds' ranges are noted in rounds.
    static std::string saveAll(const std::vector<std::string>& paths, const std::vector<std::size_t>& sizes,
        std::size_t capacity, std::string* rounds = nullptr)
    {
        // The group decides which range of indices is open. This loop fills that range and then
        // commits it, until done() says that no round is left.
        sg::ReplacementGroup group(paths.size(), {}, capacity);
        while (!group.done()) {
            if (rounds)
                *rounds += std::to_string(group.first()) + "-" + std::to_string(group.end()) + " ";
            for (std::size_t i = group.first(); i < group.end(); ++i) {
                // An index the group does not want is passed over entirely: it is neither added
                // nor reported as failed.
                if (!group.wanted(i))
                    continue;
                // Declared outside the try so that the handler can still reach it. It is null if
                // the constructor threw, and holds the partly written file if write() did; either
                // way it is handed to the group.
                std::unique_ptr<sg::FileReplacement> file;
                try {
                    file = std::make_unique<sg::FileReplacement>(paths[i], sizes[i]);
                    const Bytes bytes = bytesOf(i, sizes[i]);
                    file->write(bytes.data(), bytes.size());
                    group.add(i, std::move(file));
                } catch (const sg::Error& error) {
                    group.failed(i, error, std::move(file));
                }
            }
            // Called once for each round, also when some of its files failed, so that one bad file
            // does not hold back the others.
            group.commit();
        }
        std::string failures;
        for (const sg::ReplacementGroup::Failure& failure : group.failures())
            failures += std::to_string(failure.index) + ": " + failure.message + "\n";
        return failures;
    }

private:
    sg::testing::ScratchFolder m_scratch { "sinegraph-group-test" };
};

TEST_F(Group, CommitsInRoundsOfItsCapacityAndNamesEachFailure)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 7; ++i)
        paths.push_back(path(i == 4 ? "missing/4.bmp" : std::to_string(i) + ".bmp"));
    writeAll(paths[1], Bytes(5, 'o'));
    std::string rounds;
    EXPECT_EQ(saveAll(paths, std::vector<std::size_t>(7, 100), 3, &rounds), "4: Cannot create file \"" + paths[4] + "\". No such file or directory\n");
    EXPECT_EQ(rounds, "0-3 3-6 6-7 ");
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i != 4) {
            EXPECT_EQ(sg::testing::fileBytes(paths[i]), bytesOf(i, 100)) << paths[i];
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("")), {}), 6) << "a temporary file is left";
}

TEST_F(Group, SavesWhatSingleSavesInOrderWouldWhenSpaceRunsOut)
{
    // Eight old files of 250 KB on a 3.2 MiB tmpfs: one new file at a time
    // fits beside them, eight at once do not. A file that cannot fit even
    // alone still fails, and only that one.
    const std::string disk = path("disk");
    std::filesystem::create_directory(disk);
    const auto [status, report] = sg::testing::runInChild([&] {
        if (const std::string why = sg::testing::enterPrivateMounts(); !why.empty())
            throw sg::testing::Skip(why);
        if (const std::string why = sg::testing::mountTmpfs(disk, "size=3276k"); !why.empty())
            throw sg::testing::Skip(why);
        constexpr std::size_t kSize = 250000;
        std::vector<std::string> paths;
        for (int i = 0; i < 8; ++i) {
            paths.push_back(disk + "/" + std::to_string(i) + ".bmp");
            writeAll(paths.back(), Bytes(kSize, 'o'));
        }
        std::string report = saveAll(paths, std::vector<std::size_t>(8, kSize), 8) + "|";
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (sg::testing::fileBytes(paths[i]) != bytesOf(i, kSize))
                report += paths[i] + " is not the new file\n";
        }
        report += "|" + std::to_string(std::distance(std::filesystem::directory_iterator(disk), {})) + "|";
        // Far more than the disk holds: the first fails, the others are saved.
        std::filesystem::remove(paths[0]);
        report += saveAll({ disk + "/huge.bmp", paths[1] }, { 4u << 20, kSize }, 8);
        return report;
    });
    if (status == sg::testing::kSkipStatus)
        GTEST_SKIP() << report;
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, "||8|0: Stream write error\n") << "failures | wrong files | files | the file too big";
}

} // namespace
