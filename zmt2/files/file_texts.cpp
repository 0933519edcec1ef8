/*
 * Builds the message shown when a mission file is refused. Fault maps each MissionFileProblem to
 * its phrase, and MissionFileErrorText puts together three parts: a sentence naming the quoted
 * file, an optional line prefix, and the fault with a closing period.
 */
#include "zmt2/files/file_texts.h"

namespace zmt2::files {
namespace {

const char* Fault(MissionFileProblem problem) {
    switch (problem) {
        case MissionFileProblem::NoDataLine:
            return "В файле нет ни одной строки данных";
        case MissionFileProblem::UnknownMonth:
            return "название месяца не распознано";
        case MissionFileProblem::LineTooLong:
            return "строка длиннее 126 символов";
        case MissionFileProblem::BinaryData:
            return "недопустимые (двоичные) символы";
        case MissionFileProblem::BadDateTime:
            return "неверная дата или время";
        case MissionFileProblem::BadValue:
            return "недопустимое значение температуры или влажности";
        case MissionFileProblem::BadPeriod:
            return "время второй строки данных должно быть позже первой (не более чем на 65535 "
                   "минут)";
        case MissionFileProblem::ReadFailed:
            return "ошибка чтения";
    }
    // Reached only for a value outside the listed enumerators; nothing then stands between the
    // line prefix and the final period.
    return "";
}

}  // namespace

std::string Quoted(const std::string& file_name) {
    return "\"" + file_name + "\"";
}

std::string MissionFileErrorText(const MissionFileError& error, const std::string& file_name) {
    std::string text = "Файл " + Quoted(file_name) + " не загружен.\n";
    if (error.Line > 0) text += "Строка " + std::to_string(error.Line) + ": ";
    return text + Fault(error.Problem) + ".";
}

}  // namespace zmt2::files
