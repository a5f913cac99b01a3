// SPDX-License-Identifier: MIT
#pragma once
// A ReplacementGroup commits many FileReplacements, each written whole, as
// one group: one syncfs() for each file system in place of an fsync() for
// each file, then the files put in place in the order of their numbers,
// then one flush of each folder. Every file of a group holds its
// descriptors until the group is committed, so a group never holds more
// files than the process may open (descriptorCapacity()).
//
// It neither draws nor writes nor starts threads: the caller writes the
// files, on as many threads as it likes, in rounds. Each round offers the
// numbers from first() to end(); the caller writes each one that is wanted()
// and hands it over with add(), or reports with failed() why it could not,
// then ends the round with commit(). The group decides the next round: a
// file that could not be written (or reserved) for lack of room, space
// (ENOSPC, EDQUOT) or memory (ENOMEM), is not a failure yet: the files
// before it are committed, which frees the old files' space, those after it
// are dropped, and it is written again in a round of its own, so that a
// group fails no file that saves one at a time, in order, would have saved.
// add(), failed() and wanted() may be called from any thread during a round;
// the rest between rounds, from one.

#include "Error.h"
#include "io/FileReplacement.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sg {

class ReplacementGroup {
public:
    // A file that could not be saved: its number and the error's text.
    struct Failure {
        std::size_t index = 0;
        std::string message;
    };

    // The text a failure is reported with; by default the error's own.
    using Describe = std::function<std::string(const Error&)>;

    // For the files numbered 0 to count - 1, at most capacity of them in one
    // group.
    explicit ReplacementGroup(std::size_t count, Describe describe = {}, std::size_t capacity = descriptorCapacity());
    // Drops the files not committed: their old files stay as they were.
    ~ReplacementGroup();
    ReplacementGroup(const ReplacementGroup&) = delete;
    ReplacementGroup& operator=(const ReplacementGroup&) = delete;

    // How many files one group may hold open, by the limit of descriptors
    // (the soft limit raised to the hard one first), and nothing else.
    static std::size_t descriptorCapacity();

    // Whether every file is saved or has failed.
    bool done() const;
    // The numbers of this round.
    std::size_t first() const { return m_first; }
    std::size_t end() const { return m_end; }
    // Whether this round wants file index written: it is neither saved nor
    // failed yet, and no file before it in the round ran out of space.
    bool wanted(std::size_t index) const;

    // File index, written whole.
    void add(std::size_t index, std::unique_ptr<FileReplacement> file);
    // File index could not be opened (file null) or written.
    void failed(std::size_t index, const Error& error, std::unique_ptr<FileReplacement> file = nullptr);

    // Ends the round: commits what it may and sets up the next round.
    void commit();

    // The failures so far, in the order of their numbers.
    std::vector<Failure> failures() const;
    // Whether file index is saved, between rounds.
    bool saved(std::size_t index) const { return m_status[index] == Status::Saved; }
    // How many files are saved or have failed, between rounds.
    std::size_t settled() const;

private:
    enum class Status : unsigned char {
        Open,
        Written,
        Short,
        Saved,
        Failed
    };

    void commitFiles(const std::vector<std::size_t>& indexes);
    void fail(std::size_t index, const Error& error);
    void nextRound();

    std::size_t m_count;
    Describe m_describe;
    std::size_t m_capacity;
    std::size_t m_first = 0;
    std::size_t m_end = 0;
    bool m_retry = false;  // the next round is a file that ran out of space with others
    bool m_single = false; // this round has one file: a lack of space is its failure

    std::mutex m_lock;
    std::vector<Status> m_status;
    std::vector<std::unique_ptr<FileReplacement>> m_files;
    std::vector<std::string> m_messages;
    std::atomic<std::size_t> m_shortage; // the first file of the round short of space
};

} // namespace sg
