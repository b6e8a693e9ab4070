/*
 * Holds the table that drives the dialog in both directions: loading walks it to fill the widgets
 * from the file, and OK walks it again to write the widgets back. Each row ties a section and key
 * to widgets by object name, so the names must match the form's objects.
 */
#include "settingkeys.h"

QString SettingKey::path() const
{
    // Four sections share key names such as GroupCnt, so only the joined "Top_Key/GroupCnt" is
    // unique. ProfileText cuts at the first '/', so a section name must not contain one.
    return QLatin1String(section) + QLatin1Char('/') + QLatin1String(name);
}

// A Choice row's otherValue must be among its own choices, since loading falls back to that
// button. Language shows "pl" when the key is missing (default 1), but a stored 7 shows "en"
// (otherValue 0), and OK then writes 0.
const std::vector<SettingKey> &settingKeys()
{
    using K = SettingKind;
    // The four soft-key edges' field names do not follow the section order.
    static const std::vector<SettingKey> keys = {
        {"Quorin_Config", "ChooseToolEnable", 1, K::Choice, nullptr,
         {{"tool_0", 0}, {"tool_1", 1}, {"tool_2", 2}, {"tool_3", 3}, {"tool_4", 4}, {"tool_5", 5}}, 1},
        {"Quorin_Config", "SubVersion", 0, K::Choice, nullptr,
         {{"touchNo", 0}, {"touch1", 1}, {"touch3", 3}, {"touch5", 5}, {"touch8", 8}}, 0},
        {"Quorin_Config", "Language", 1, K::Choice, nullptr,
         {{"en", 0}, {"pl", 1}, {"ru", 2}, {"chs", 3}, {"cht", 4}}, 0},
        {"Quorin_Config", "Compress_en", 1, K::Flag, "Compress", {}, 0},
        {"Quorin_Config", "PreviewOnly_en", 1, K::Flag, "PreviewOnly", {}, 0},
        {"Quorin_Config", "TestSensor", 0, K::Flag, "TestSensor", {}, 0},
        {"Quorin_Config", "LineNum", 5, K::Number, "LineNum", {}, 0},
        {"Quorin_Debug", "GetImageData", 0, K::Flag, "GetImageData", {}, 0},
        {"Quorin_Debug", "CountStartColumn", 0, K::Flag, "CountStartColumn", {}, 0},
        {"Quorin_Debug", "AdjustDebug", 0, K::Flag, "AdjustDebug", {}, 0},
        {"Quorin_Debug", "WriteDeviceInfo", 0, K::Flag, "WriteDeviceInfo", {}, 0},
        {"Quorin_Debug", "AmendDeviceInfo", 0, K::Flag, "AmendDeviceInfo", {}, 0},
        {"Quorin_Debug", "IsReProduction", 0, K::Flag, "IsReProduction", {}, 0},
        {"Quorin_Debug", "WriteConfigInfo", 0, K::Flag, "WriteConfigInfo", {}, 0},
        {"Shortcut_keys", "Shortcuts_en", 0, K::Flag, "Open", {}, 0},
        {"Top_Key", "GroupCnt", 0, K::Number, "GroupCnt_3", {}, 0},
        {"Top_Key", "Group1_Num", 0, K::Number, "Group1_Num_3", {}, 0},
        {"Top_Key", "Group2_Num", 0, K::Number, "Group2_Num_3", {}, 0},
        {"Top_Key", "Group3_Num", 0, K::Number, "Group3_Num_3", {}, 0},
        {"Left_Key", "GroupCnt", 0, K::Number, "GroupCnt", {}, 0},
        {"Left_Key", "Group1_Num", 0, K::Number, "Group1_Num", {}, 0},
        {"Left_Key", "Group2_Num", 0, K::Number, "Group2_Num", {}, 0},
        {"Left_Key", "Group3_Num", 0, K::Number, "Group3_Num", {}, 0},
        {"Bottom_Key", "GroupCnt", 0, K::Number, "GroupCnt_2", {}, 0},
        {"Bottom_Key", "Group1_Num", 0, K::Number, "Group1_Num_2", {}, 0},
        {"Bottom_Key", "Group2_Num", 0, K::Number, "Group2_Num_2", {}, 0},
        {"Bottom_Key", "Group3_Num", 0, K::Number, "Group3_Num_2", {}, 0},
        {"Right_Key", "GroupCnt", 0, K::Number, "GroupCnt_4", {}, 0},
        {"Right_Key", "Group1_Num", 0, K::Number, "Group1_Num_4", {}, 0},
        {"Right_Key", "Group2_Num", 0, K::Number, "Group2_Num_4", {}, 0},
        {"Right_Key", "Group3_Num", 0, K::Number, "Group3_Num_4", {}, 0},
    };
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    return keys;
}
