#pragma once
// The user texts of the file, clipboard and print commands.
#include <string>

#include "zmt2/files/mission_file_reader.h"

namespace zmt2::files {

// Caption of the plain messages (the application title).
inline constexpr const char* kMessageCaption = "Терморегистратор ZMT-2";

// File dialogs.
inline constexpr const char* kMissionFilesFilter = "Файлы процессов \"ZMT-2\" (*.zmt)";
inline constexpr const char* kAllFilesFilter = "Все файлы (*.*)";
inline constexpr const char* kOpenDialogTitle = "Отрытие файла...";
inline constexpr const char* kSaveDialogTitle = "Сохранение ";
inline constexpr const char* kInitialFileName = "Untitle.zmt";
inline constexpr const char* kMissionFileExtension = ".zmt";

// Save and open failures.
inline constexpr const char* kSaveErrorCaption = "Ошибка записи на диск";
inline constexpr const char* kSaveErrorText =
    "Не удается создать файл. Возможно, нет места на диске.";
inline constexpr const char* kOpenErrorCaption = "Ошибка чтения файла";
inline constexpr const char* kOpenErrorText = "Не могу открыть файл ";

// After an open.
inline constexpr const char* kFileLoadedText = "Данные считаны из файла ";
inline constexpr const char* kTruncatedNote = " (загружены первые 2048 строк данных)";

// Clipboard copies.
inline constexpr const char* kLogCopiedText = "Данные журнала успешно скопированы в буфер обмена";
inline constexpr const char* kHistogramCopiedText =
    "Данные для построения гистограммы успешно скопированы в буфер обмена";

// Print preview.
inline constexpr const char* kPreviewTitle = "Таблица данных";
inline constexpr const char* kExportCaption = "Экспорт";
inline constexpr const char* kExportFailedText = "Не удается записать файл \"";

// The file name in double quotes, as messages, the status bar and the caption show it.
std::string Quoted(const std::string& file_name);

// Why a mission file was refused: the quoted file name, the line and the fault.
std::string MissionFileErrorText(const MissionFileError& error, const std::string& file_name);

}  // namespace zmt2::files
