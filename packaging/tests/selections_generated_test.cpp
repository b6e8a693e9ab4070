// Installed language files of every shape, generated from a seed, carried into the real shipped
// file: the result is always the shipped file with at most the three selection values changed,
// each of them one the new file can honour. ORVEX_SELECTIONS_SEED repeats a run,
// ORVEX_SELECTIONS_COUNT sets its size.
#include "selections.h"
#include "testkit/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

using orvextest::TextOf;
using orvextest::Utf16File;

namespace {

const char* const kKeys[] = {"LanguageSelect", "InterfaceSelect", "DriverSelectType"};

std::string ReadShipped() {
    std::ifstream in("..\\dist\\OrvexDriver_language.ini", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

bool IsSelectionLine(const std::string& line, std::string* key = nullptr, std::string* value = nullptr) {
    for (const char* k : kKeys) {
        std::string prefix = std::string(k) + "=";
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (key) *key = k;
            if (value) *value = line.substr(prefix.size());
            return true;
        }
    }
    return false;
}

unsigned SeedFromEnvironment() {
    if (const char* s = std::getenv("ORVEX_SELECTIONS_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

struct Generated {
    std::string bytes;
    bool wellFormed;   // the values below are what a reader must find
    int values[3];     // as written
};

Generated Generate(std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Generated g{};
    int kind = pick(3);
    if (kind == 0) {  // noise
        int n = pick(600);
        for (int i = 0; i < n; ++i) g.bytes.push_back(static_cast<char>(rng()));
        if (pick(2)) g.bytes.insert(0, "\xFF\xFE", 2);
        return g;
    }
    // An installed file: the selections somewhere in [Language] with valid and invalid values.
    const int candidates[3][6] = {{0, 1, 4, 5, -1, 77}, {0, 2, 99, 100, -3, 12}, {20501, 20502, 20600, 20601, 0, 20550}};
    std::string text = "[Language]\r\nLanguageCount=5\r\n";
    for (int k = 0; k < 3; ++k) {
        g.values[k] = candidates[k][pick(6)];
        std::string key = kKeys[k];
        if (pick(3) == 0)
            for (char& c : key) c = static_cast<char>(pick(2) ? std::tolower(c) : std::toupper(c));
        text += (pick(4) == 0 ? "  " : "") + key + (pick(4) == 0 ? " = " : "=") + std::to_string(g.values[k]) + "\r\n";
        if (pick(3) == 0) text += "Language_" + std::to_string(pick(9)) + "=x\r\n";
    }
    text += "\r\n[Language_0]\r\n3=Exit\r\nLanguageSelect=4\r\n";
    g.bytes = Utf16File(text);
    g.wellFormed = true;
    if (kind == 2) {  // damaged: cut, bytes flipped or inserted
        g.wellFormed = false;
        int damage = pick(3);
        if (damage == 0) g.bytes.resize(pick(static_cast<int>(g.bytes.size())));
        for (int i = 0, n = 1 + pick(8); damage == 1 && i < n; ++i) g.bytes[pick(static_cast<int>(g.bytes.size()))] ^= static_cast<char>(1 + pick(255));
        for (int i = 0, n = 1 + pick(8); damage == 2 && i < n; ++i)
            g.bytes.insert(g.bytes.begin() + pick(static_cast<int>(g.bytes.size())), static_cast<char>(rng()));
    }
    return g;
}

bool Honoured(int k, int v) {
    const int lo[] = {0, 0, 20501}, hi[] = {4, 99, 20600};  // the shipped file has five languages
    return v >= lo[k] && v <= hi[k];
}

TEST(SelectionsGenerated, TheShippedFileStaysWholeWhateverTheInstalledOneHolds) {
    const std::string shippedBytes = ReadShipped();
    std::string shipped;
    ASSERT_TRUE(TextOf(shippedBytes, shipped)) << "the build's dist\\OrvexDriver_language.ini";
    std::vector<std::string> shippedRest, shippedValues(3);
    for (const std::string& l : Lines(shipped)) {
        std::string key, value;
        if (!IsSelectionLine(l, &key, &value)) shippedRest.push_back(l);
        for (int k = 0; k < 3; ++k)
            if (key == kKeys[k]) shippedValues[k] = value;
    }

    const unsigned seed = SeedFromEnvironment();
    const char* countText = std::getenv("ORVEX_SELECTIONS_COUNT");
    const int count = countText ? std::atoi(countText) : 400;
    SCOPED_TRACE("ORVEX_SELECTIONS_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        Generated g = Generate(rng);
        auto out = setup::ApplySelections(shippedBytes, setup::ReadSelections(g.bytes));
        ASSERT_TRUE(out) << "case " << i;
        std::string text;
        ASSERT_TRUE(TextOf(*out, text)) << "case " << i << ": not UTF-16 with a BOM";
        std::vector<std::string> rest;
        int seen[3] = {0, 0, 0};
        for (const std::string& l : Lines(text)) {
            std::string key, value;
            if (!IsSelectionLine(l, &key, &value)) {
                rest.push_back(l);
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                if (key != kKeys[k]) continue;
                ++seen[k];
                const int v = std::atoi(value.c_str());
                ASSERT_EQ(std::to_string(v), value) << "case " << i << ": " << l;
                EXPECT_TRUE(Honoured(k, v)) << "case " << i << ": " << l;
                if (g.wellFormed) {
                    EXPECT_EQ(value, Honoured(k, g.values[k]) ? std::to_string(g.values[k]) : shippedValues[k])
                        << "case " << i << ": " << kKeys[k];
                }
            }
        }
        ASSERT_EQ(rest, shippedRest) << "case " << i << ": a line of the shipped file changed";
        for (int k = 0; k < 3; ++k) EXPECT_EQ(seen[k], 1) << "case " << i << ": " << kKeys[k];
        if (HasFailure()) return;  // one case's report is enough to repeat it
    }
}

}  // namespace

// What an unelevated first step leaves in the user's own folder, and what LocalSystem then takes
// over into the protected folder (Prepare): anyone who can write that folder can write this text.
// Whatever it holds, what is taken over is only session numbers and decimal selections, in the
// helper's own form, and a state the helper wrote itself comes back as written.
std::string GenerateState(std::mt19937& rng, std::vector<unsigned long>* written) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* pieces[] = {"DriverSessions=", "driversessions = ", "LanguageSelect=", "InterfaceSelect=",
                            "DriverSelectType=", "[Language]", ",", ",,", "-", "4294967296", "999999999", "1e3",
                            "0x10", " ", "\t", "\r\n", "\n", "\r", "=", "%n%s", "..\\..\\x", "\x00", "\xFF\xFE"};
    std::string text;
    int kind = pick(3);
    if (kind == 0) {  // the helper's own form: sessions and selections
        setup::UpgradeState s;
        for (int i = 0, n = pick(6); i < n; ++i) s.driverSessions.push_back(static_cast<unsigned long>(pick(70000)));
        if (pick(2)) s.selections.languageSelect = pick(300) - 100;
        if (pick(2)) s.selections.driverSelectType = 20400 + pick(300);
        *written = s.driverSessions;
        return setup::FormatState(s);
    }
    for (int i = 0, n = pick(80); i < n; ++i) {
        if (kind == 1) text += pieces[pick(static_cast<int>(sizeof(pieces) / sizeof(pieces[0])))];
        else if (kind == 2 && pick(3)) text += std::to_string(static_cast<long long>(rng()) - (1LL << 31));
        else text.push_back(static_cast<char>(rng()));
    }
    return pick(4) ? text : Utf16File(text);
}

// A line of the helper's own form: a known key, "=", and decimal numbers (sessions: a comma list).
bool CanonicalLine(const std::string& line) {
    const std::string keys[] = {"DriverSessions", "LanguageSelect", "InterfaceSelect", "DriverSelectType"};
    for (const std::string& k : keys) {
        if (line.compare(0, k.size() + 1, k + "=") != 0) continue;
        const std::string v = line.substr(k.size() + 1);
        if (k == "DriverSessions") return v.find_first_not_of("0123456789,") == std::string::npos &&
                                          v.find(",,") == std::string::npos && (v.empty() || (v.front() != ',' && v.back() != ','));
        return !v.empty() && v.find_first_not_of("0123456789", v[0] == '-' ? 1 : 0) == std::string::npos && v != "-";
    }
    return false;
}

TEST(SelectionsGenerated, AStateFromTheUsersFolderIsTakenOverOnlyAsNumbers) {
    const unsigned seed = SeedFromEnvironment();
    const char* countText = std::getenv("ORVEX_SELECTIONS_COUNT");
    const int count = (countText ? std::atoi(countText) : 400) * 10;
    SCOPED_TRACE("ORVEX_SELECTIONS_SEED=" + std::to_string(seed) + ", " + std::to_string(count) + " states");
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned long> written{static_cast<unsigned long>(-1)};
        const std::string state = GenerateState(rng, &written);
        const std::string taken = setup::FormatState(setup::ParseState(state));
        ASSERT_FALSE(taken.empty()) << "case " << i;
        ASSERT_EQ(taken.back(), '\n') << "case " << i;
        for (size_t begin = 0, end; (end = taken.find('\n', begin)) != std::string::npos; begin = end + 1)
            ASSERT_TRUE(CanonicalLine(taken.substr(begin, end - begin))) << "case " << i << ": " << taken.substr(begin, end - begin);
        EXPECT_EQ(setup::FormatState(setup::ParseState(taken)), taken) << "case " << i << ": not taken over as it reads";
        for (unsigned long s : setup::ParseState(state).driverSessions) EXPECT_LT(s, 1000000000ul) << "case " << i;
        if (written.empty() || written[0] != static_cast<unsigned long>(-1)) {
            EXPECT_EQ(setup::ParseState(state).driverSessions, written) << "case " << i << ": the helper's own state";
        }
    }
}
