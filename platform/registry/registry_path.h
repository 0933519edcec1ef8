#pragma once
// Key paths and names as the store compares them.
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// The names of a key path; empty names (from doubled, leading or trailing backslashes)
// are dropped.
std::vector<std::string> SplitKeyPath(std::string_view path);
// Names joined by backslashes, the first `count` of them.
std::string JoinKeyPath(const std::vector<std::string>& names, std::size_t count);
// ASCII letters folded to lower case: two names are the same when their folds are equal.
std::string FoldName(std::string_view name);

}  // namespace platform::registry
