/*
 * Splits, joins and case-folds key paths in the forms the store compares.
 */
#include "platform/registry/registry_path.h"

namespace platform::registry {

std::vector<std::string> SplitKeyPath(std::string_view path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string JoinKeyPath(const std::vector<std::string>& names, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count && i < names.size(); ++i) {
        if (i > 0) path += '\\';
        path += names[i];
    }
    return path;
}

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        // Only ASCII A-Z fold; other bytes compare as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

}  // namespace platform::registry
