#pragma once
// Where the kernel debugger output of DbgPrint goes: the text is kept and split into lines
// for tests, and can be echoed to standard error while a test is being debugged. A
// program that runs for long hands every complete line on instead of keeping it.
#include <functional>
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
    // From now on every complete line (without its '\n') goes to `line`, in order, and no
    // text is kept. `line` runs with the sink locked: it must not print to the debugger.
    void Forward(std::function<void(std::string_view line)> line);
    // DbgBreakPoint calls so far.
    int Breaks() const;

    void Write(std::string_view text);
    void Break();

private:
    mutable std::mutex mutex_;
    std::string text_;
    bool echo_ = false;
    std::function<void(std::string_view)> forward_;
    int breaks_ = 0;
};

}  // namespace platform::wdm
