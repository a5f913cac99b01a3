// SPDX-License-Identifier: MIT
#include "io/ReplacementGroup.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <sys/resource.h>

namespace sg {

namespace {

constexpr std::size_t kNone = SIZE_MAX;

bool lackOfRoom(const Error& error)
{
    return error.cause() == ENOSPC || error.cause() == EDQUOT || error.cause() == ENOMEM;
}

} // namespace

ReplacementGroup::ReplacementGroup(std::size_t count, Describe describe, std::size_t capacity)
    : m_count(count)
    , m_describe(std::move(describe))
    , m_capacity(std::max<std::size_t>(capacity, 1))
    , m_status(count, Status::Open)
    , m_files(count)
    , m_messages(count)
    , m_shortage(kNone)
{
    nextRound();
}

ReplacementGroup::~ReplacementGroup() = default;

std::size_t ReplacementGroup::descriptorCapacity()
{
    // A replacement holds up to three descriptors until it is committed;
    // some are left for everything else.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 64;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    const rlim_t room = limit.rlim_cur == RLIM_INFINITY ? 1u << 20 : limit.rlim_cur;
    return static_cast<std::size_t>(room > 64 ? (room - 64) / 4 : 1);
}

bool ReplacementGroup::done() const
{
    return m_first >= m_count;
}

bool ReplacementGroup::wanted(std::size_t index) const
{
    return index >= m_first && index < m_end && m_status[index] == Status::Open && index < m_shortage.load();
}

void ReplacementGroup::add(std::size_t index, std::unique_ptr<FileReplacement> file)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_files[index] = std::move(file);
    m_status[index] = Status::Written;
}

void ReplacementGroup::failed(std::size_t index, const Error& error, std::unique_ptr<FileReplacement> file)
{
    // What went through to a device is written already; only a file of its
    // own can be written again.
    const bool again = lackOfRoom(error) && !m_single && !(file && file->way() == FileReplacement::Way::Through);
    file.reset(); // its temporary goes, and with it the space it took
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!again) {
        fail(index, error);
        return;
    }
    m_status[index] = Status::Short;
    std::size_t earliest = m_shortage.load();
    while (index < earliest && !m_shortage.compare_exchange_weak(earliest, index)) {
    }
}

void ReplacementGroup::fail(std::size_t index, const Error& error)
{
    m_status[index] = Status::Failed;
    m_messages[index] = m_describe ? m_describe(error) : std::string(error.what());
}

void ReplacementGroup::commit()
{
    const std::size_t shortage = m_shortage.load();
    std::vector<std::size_t> ready;
    for (std::size_t i = m_first; i < m_end; ++i) {
        if (m_status[i] == Status::Short) {
            m_status[i] = Status::Open;
        } else if (m_status[i] == Status::Written) {
            // After a file short of space, new files are dropped to be
            // written again after it; what was written in place or through
            // is the target's already.
            if (i < shortage || m_files[i]->way() != FileReplacement::Way::Replace) {
                ready.push_back(i);
            } else {
                m_files[i].reset();
                m_status[i] = Status::Open;
            }
        }
    }
    commitFiles(ready);
    m_retry = shortage != kNone;
    nextRound();
}

// One syncfs() for each file system, then the files in their order, then one
// flush of each folder. A file whose file system could not be flushed as a
// whole is flushed on its own, so that its own failure, if any, is what is
// reported.
void ReplacementGroup::commitFiles(const std::vector<std::size_t>& indexes)
{
    std::set<std::uint64_t> flushedDevices;
    std::set<std::uint64_t> triedDevices;
    for (const std::size_t i : indexes) {
        FileReplacement& file = *m_files[i];
        const std::optional<FileId> folder = file.folder();
        if (!folder || !triedDevices.insert(folder->device).second)
            continue;
        try {
            file.flush(FileReplacement::Flush::FileSystem);
            flushedDevices.insert(folder->device);
        } catch (const Error&) {
        }
    }
    // Each folder is flushed after the last rename into it, through the
    // first of its files.
    std::map<FileId, FileReplacement*> folders;
    for (const std::size_t i : indexes) {
        FileReplacement& file = *m_files[i];
        try {
            const std::optional<FileId> folder = file.folder();
            if (folder && flushedDevices.count(folder->device) != 0)
                file.flush(FileReplacement::Flush::ByAnother);
            file.putInPlace();
            m_status[i] = Status::Saved;
            if (folder)
                folders.emplace(*folder, &file);
        } catch (const Error& error) {
            fail(i, error);
        }
    }
    for (const auto& [folder, file] : folders)
        file->flushFolder();
    for (const std::size_t i : indexes)
        m_files[i].reset();
}

void ReplacementGroup::nextRound()
{
    while (m_first < m_count && m_status[m_first] != Status::Open)
        ++m_first;
    // After a shortage of space, the file that ran short goes alone: with
    // every file before it in place and none after it written, it has the
    // room a save of its own would have.
    const std::size_t size = m_retry ? 1 : m_capacity;
    std::size_t open = 0;
    m_end = m_first;
    while (m_end < m_count && open < size) {
        if (m_status[m_end] == Status::Open)
            ++open;
        ++m_end;
    }
    m_single = open == 1;
    m_retry = false;
    m_shortage.store(kNone);
}

std::vector<ReplacementGroup::Failure> ReplacementGroup::failures() const
{
    std::vector<Failure> failures;
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_status[i] == Status::Failed)
            failures.push_back({ i, m_messages[i] });
    }
    return failures;
}

std::size_t ReplacementGroup::settled() const
{
    return static_cast<std::size_t>(std::count_if(m_status.begin(), m_status.end(),
        [](Status status) { return status == Status::Saved || status == Status::Failed; }));
}

} // namespace sg
