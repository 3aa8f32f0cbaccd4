#pragma once

// What the user is told when the bridge line cannot be brought up.
namespace orvalin::link::text {

inline constexpr const char* kOpenFailed = "Ошибка открытия порта";
inline constexpr const char* kReadSettingsFailed = "Ошибка получения параметров порта";
inline constexpr const char* kWriteSettingsFailed = "Ошибка установки параметров порта";
inline constexpr const char* kConfigureFailed = "Ошибка настройки шлюза";

} // namespace orvalin::link::text
