#pragma once

#include <QString>

namespace morv {

// The value of one entry of the connect string for the window's connection line: the text
// between the key (found in any case) and the next ";", in the case in which it is stored.
// Throws a Failure when the key does not occur, when no ";" follows it, or when the key or
// its ";" lies beyond position 32,767 (positions were always held as 16-bit numbers).
QString cutConnectName(const QString& connectString, const QString& key);

inline constexpr const char* serverKey = "SERVER=";
inline constexpr const char* databaseKey = "DATABASE=";

} // namespace morv
