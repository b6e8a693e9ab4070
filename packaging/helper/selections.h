// The user's selections in the driver's language file, carried from an installed file into a
// newly shipped one. Pure text work on the file's bytes, so it can be tested as tables.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace setup {

// The three keys of section "Language" the driver writes for the user.
struct Selections {
    std::optional<int> languageSelect;    // LanguageSelect: index of the chosen language
    std::optional<int> interfaceSelect;   // InterfaceSelect: index of the chosen menu picture
    std::optional<int> driverSelectType;  // DriverSelectType: command id of the driver type
    bool operator==(const Selections& o) const {
        return languageSelect == o.languageSelect && interfaceSelect == o.interfaceSelect &&
               driverSelectType == o.driverSelectType;
    }
};

// Reads the selections the way the private-profile functions find them (first section and
// first key of that name, names without regard to case), from a UTF-16LE file with a BOM or an
// 8-bit one. A value that is not a plain decimal number is not a selection: it stays unset.
Selections ReadSelections(const std::string& fileBytes);

// The shipped file `shippedBytes` with the given selections written into its "Language"
// section. Only a value the shipped file can honour is carried (a language it has, a picture
// index of the menu's range, a driver type of the menu's range); every other byte of the
// shipped file stays as it is. Returns nothing when the shipped file is not UTF-16LE with a
// BOM or has no "Language" section: then it must be left alone.
std::optional<std::string> ApplySelections(const std::string& shippedBytes, const Selections& kept);

// The state an upgrade carries between its steps, as text lines "key=value".
struct UpgradeState {
    std::vector<unsigned long> driverSessions;  // DriverSessions=1,3: where a driver ran
    Selections selections;
};
std::string FormatState(const UpgradeState& state);
UpgradeState ParseState(const std::string& text);  // anything unreadable is left at its default

}  // namespace setup
