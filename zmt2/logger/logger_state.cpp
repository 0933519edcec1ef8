/*
 * These tests read one register byte or another depending on the chip family, so a wrong ChipType
 * gives wrong answers. For example, GeneralStatus 0x0A on a family-0x41 logger means both mission
 * running and memory cleared, since it holds 0x02 and 0x08. The tests take no lock themselves;
 * callers read them under Lock().
 */
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

bool LoggerState::MissionRunning() const {
    return IsFamily41(ChipType) ? (GeneralStatus & 0x02) != 0 : (Type0Status & 0x20) != 0;
}

bool LoggerState::MemoryCleared() const {
    return IsFamily41(ChipType) ? (GeneralStatus & 0x08) != 0 : (Type0Status & 0x40) != 0;
}

bool LoggerState::RollOverEnabled() const {
    return IsFamily41(ChipType) ? (MissionControl & 0x10) != 0 : (Type0Control & 0x08) != 0;
}

const std::array<std::string, 8> LoggerState::WeekdayNames = {"",    "Вос", "Пон", "Втр",
                                                              "Срд", "Чтв", "Птн", "Суб"};

const std::array<std::string, 16> LoggerState::MonthNames = {
    "",    "янв", "фев", "мар", "апр", "мая", "июн", "июл",
    "авг", "сен", "окт", "ноя", "дек", "",    "",    ""};

const std::array<std::string, 13> LoggerState::MonthNamesGenitive = {
    "",     "января",  "февраля",  "марта",   "апреля", "мая",    "июня",
    "июля", "августа", "сентября", "октября", "ноября", "декабря"};

LoggerState& GlobalLoggerState() {
    // Built on the first call; a function-local static is initialised once even when both threads
    // call at the same time.
    static LoggerState state;
    return state;
}

}  // namespace zmt2
