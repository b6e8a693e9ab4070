#ifndef CFGAMEND_SETTINGKEYS_H
#define CFGAMEND_SETTINGKEYS_H

#include <QString>

#include <vector>

// How the dialog shows a key.
enum class SettingKind {
    Choice,   // radio buttons, one per value
    Flag,     // a check box: 0 or 1
    Number    // a number field (digits only)
};

// A radio button and the value it stands for.
struct RadioChoice {
    const char *button;
    int value;
};

// One of the 31 keys of Quorin.ini the editor shows and writes back.
struct SettingKey {
    const char *section;
    const char *name;
    int defaultValue;                  // shown when the file lacks the key
    SettingKind kind;
    const char *widget;                // Flag, Number: the widget's object name
    std::vector<RadioChoice> choices;  // Choice: its buttons
    int otherValue;                    // Choice: the button a value without one shows

    QString path() const;              // "Section/Key"
};

// Every key in writing order: the order of the sections a missing file gets.
const std::vector<SettingKey> &settingKeys();

#endif
