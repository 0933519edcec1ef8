/*
 * Keeps and recalls the folder the file dialogs start in, through the profile file. It falls back
 * to the documents folder.
 */
#include "zmt2/files/mission_folder.h"

#include <filesystem>
#include <system_error>

namespace zmt2::files {
namespace {

constexpr char kSection[] = "Files";
constexpr char kKey[] = "LastFolder";
constexpr std::size_t kPathBufferSize = 4096;

}  // namespace

MissionFolder::MissionFolder(platform::profile::ProfileFile ini, std::string documents_folder)
    : ini_(std::move(ini)), documents_folder_(std::move(documents_folder)) {}

std::string MissionFolder::Folder() const {
    const std::string kept = ini_.GetString(kSection, kKey, {}, kPathBufferSize);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing. A failure, or a
    // path that is not a directory, falls back to the documents folder.
    if (!kept.empty() && std::filesystem::is_directory(kept, error)) return kept;
    return documents_folder_;
}

void MissionFolder::Remember(const std::string& file_path) const {
    const std::string folder = std::filesystem::path(file_path).parent_path().string();
    // A bare file name has no parent path, so nothing is written.
    if (!folder.empty()) ini_.WriteString(kSection, kKey, folder);
}

}  // namespace zmt2::files
