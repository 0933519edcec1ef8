/*
 * Builds the settings file and help folder paths by appending fixed names to the start folder.
 */
#include "zmt2/settings/app_paths.h"

namespace zmt2 {

AppPaths MakeAppPaths(std::string current_directory) {
    if (!current_directory.empty() && current_directory.back() == '/') {
        current_directory.pop_back();
    }
    return {current_directory + "/ZMT2.ini", current_directory + "/Help"};
}

}  // namespace zmt2
