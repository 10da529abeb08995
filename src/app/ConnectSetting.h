#pragma once

namespace morv {

// Where the connect string of the Orb database is kept.
inline constexpr const char* settingApplication = "Tamsel DBConnect";
inline constexpr const char* settingSection = "App9000";
inline constexpr const char* settingKey = "ConnectStringADO";

} // namespace morv
