// What a stand-in recorded, read from outside: "<name>.log" beside it, one UTF-8 line per event,
// each appended whole (standins/common/standin_log.h writes it). Read afresh at each call; a
// line counts once its line end is on disk.
#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testkit/process.h"

namespace orvextest {

class StandinLog {
public:
    explicit StandinLog(std::wstring path) : m_path(std::move(path)) {}
    const std::wstring& path() const { return m_path; }

    // The lines so far, without their line ends.
    std::vector<std::string> Lines() const;
    size_t Size() const { return Lines().size(); }
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
    // True when one of the lines after the first `from` holds text.
    bool Has(const std::string& text, size_t from = 0) const;
    // Waits until Has(text, from); false on time-out.
    bool WaitFor(const std::string& text, size_t from = 0, std::chrono::milliseconds timeout = 8s,
                 std::chrono::milliseconds poll = 50ms) const;
    // Waits until at least n lines start with prefix; false on time-out.
    bool WaitForLines(const std::string& prefix, size_t n, std::chrono::milliseconds timeout = 15s) const;
    // The record as it lies on disk, for a failure message.
    std::string Text() const { return ReadBytes(m_path); }

private:
    std::wstring m_path;
};

}  // namespace orvextest
