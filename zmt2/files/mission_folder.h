#pragma once
// Where the open and save dialogs start: the folder of the mission file last opened or
// saved, kept in ZMT2.ini (section "Files", key "LastFolder"), or the user's documents
// folder when none is kept or the kept one is gone.
#include <string>

#include "platform/profile/profile_file.h"

namespace zmt2::files {

class MissionFolder {
public:
    MissionFolder(platform::profile::ProfileFile ini, std::string documents_folder);

    // The folder the next file dialog shows first.
    std::string Folder() const;
    // Keeps the folder of `file_path`, the file just opened or saved.
    void Remember(const std::string& file_path) const;

private:
    const platform::profile::ProfileFile ini_;
    const std::string documents_folder_;
};

}  // namespace zmt2::files
