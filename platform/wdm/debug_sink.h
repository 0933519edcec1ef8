#pragma once
// Where the kernel debugger output of DbgPrint goes: the text is kept and split into lines
// for tests, and can be echoed to standard error while a test is being debugged.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::wdm {

class DebugSink {
public:
    // Complete lines so far (without their '\n'), oldest first.
    std::vector<std::string> Lines() const;
    // Everything printed so far, including an unfinished last line.
    std::string Text() const;
    bool Contains(std::string_view fragment) const;
    void Clear();
    void SetEcho(bool on);
    // DbgBreakPoint calls so far.
    int Breaks() const;

    void Write(std::string_view text);
    void Break();

private:
    mutable std::mutex mutex_;
    std::string text_;
    bool echo_ = false;
    int breaks_ = 0;
};

}  // namespace platform::wdm
