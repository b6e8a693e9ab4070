// Driver types a language file may hold before the driver object is made: the menu's first type,
// none, a negative one, the type a start stores (20502), and one far beyond the range. A start
// stores 20502 whatever it was.
#pragma once

inline constexpr int kStoredDriverTypes[] = {20501, 0, -7, 20502, 99999};
