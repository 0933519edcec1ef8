#pragma once
// Missions and files for the tests of zmt2/files.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "zmt2/files/mission_file_reader.h"
#include "zmt2/files/windows1251.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::files::testing {

inline std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(ZMT2_FILES_FIXTURES) / name;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline DateTime At(int year, int month, int day, int hour, int minute) {
    return EncodeDateTime({year, month, day, hour, minute});
}

// A mission of `count` samples from `first`, `minutes` apart; temperatures from `t0` in
// steps of `step`, humidities 40 % and up in steps of 0.25 %.
inline std::unique_ptr<MissionData> MakeMission(int count, DateTime first, int minutes,
                                                float t0 = 20.0f, float step = 0.5f) {
    auto mission = std::make_unique<MissionData>();
    mission->SampleCount = count;
    mission->FirstSampleTime = first;
    mission->SampleInterval = std::chrono::minutes(minutes);
    for (int i = 0; i < count; ++i) {
        mission->Temperatures[static_cast<std::size_t>(i)] = t0 + step * static_cast<float>(i % 64);
        mission->Humidities[static_cast<std::size_t>(i)] =
            40.0f + 0.25f * static_cast<float>(i % 200);
    }
    return mission;
}

// Reads `bytes` as a mission file.
struct ReadOutcome {
    std::optional<MissionFileError> Error;
    std::unique_ptr<MissionFile> File = std::make_unique<MissionFile>();
};
inline ReadOutcome ReadBytesAsMissionFile(const std::string& bytes) {
    ReadOutcome outcome;
    std::istringstream in(bytes);
    outcome.Error = ReadMissionFile(in, *outcome.File);
    return outcome;
}

// UTF-8 lines, each ended by CR LF, as Windows-1251 bytes.
inline std::string Cp1251Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return ToWindows1251(text);
}

}  // namespace zmt2::files::testing
