/*
 * Splits the log's text into finished lines and builds the prefix filter, the substring search and
 * the polled waits on that split, which is redone from Text() for each check.
 */
#include "testkit/standin_log.h"

namespace orvextest {

std::vector<std::string> StandinLog::Lines() const {
    std::vector<std::string> lines;
    std::string line;
    for (char c : Text()) {
        // "a\r\n\nb" gives "a" and "": blank lines count, and b waits for its newline.
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    return lines;  // a last line without its end is still being written
}

std::vector<std::string> StandinLog::LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : Lines())
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

bool StandinLog::Has(const std::string& text, size_t from) const {
    const std::vector<std::string> lines = Lines();
    // from is a line index, not a byte offset; one past the end finds nothing.
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return true;
    return false;
}

bool StandinLog::WaitFor(const std::string& text, size_t from, std::chrono::milliseconds timeout,
                         std::chrono::milliseconds poll) const {
    return WaitUntil([&] { return Has(text, from); }, timeout, poll);
}

bool StandinLog::WaitForLines(const std::string& prefix, size_t n, std::chrono::milliseconds timeout) const {
    // n is a total over the whole log, so matching lines from before the call count too.
    return WaitUntil([&] { return LinesStartingWith(prefix).size() >= n; }, timeout);
}

}  // namespace orvextest
