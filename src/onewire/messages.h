#pragma once

// The texts of the outcome boxes of the bus transactions, as the program's users know them.
namespace orvalin::onewire::text {

inline constexpr const char* kSendFailed = "Ошибка загрузки пакета";
inline constexpr const char* kReceiveFailed = "Ошибка приёма пакета";
inline constexpr const char* kTwoOnes = "Ошибка, с шины считаны две единицы";
inline constexpr const char* kCrcError = "Ошибка CRC";

inline constexpr const char* kReadDone = "Чтение завершено";
inline constexpr const char* kWriteDone = "Запись завершена";
inline constexpr const char* kCopyDone = "Копирование завершено";
inline constexpr const char* kScanDone = "Поиск завершён";

} // namespace orvalin::onewire::text
