/*
 * Keeps DbgPrint output in one buffer guarded by the sink's mutex, which every member takes, so
 * writes from any thread land whole. Without a forwarder, text accumulates until Clear. Once
 * Forward installs one, Write hands on each complete line and keeps only the unfinished tail, so
 * Lines and Text see just that tail from then on.
 */
#include "platform/wdm/debug_sink.h"

#include <cstdio>

namespace platform::wdm {

// Text after the last '\n' is left out until its line is finished.
std::vector<std::string> DebugSink::Lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text_.substr(start, end - start));
    }
    return lines;
}

std::string DebugSink::Text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

bool DebugSink::Contains(std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return text_.find(fragment) != std::string::npos;
}

// Also resets the break count to zero.
void DebugSink::Clear() {
    std::lock_guard lock(mutex_);
    text_.clear();
    breaks_ = 0;
}

void DebugSink::SetEcho(bool on) {
    std::lock_guard lock(mutex_);
    echo_ = on;
}

int DebugSink::Breaks() const {
    std::lock_guard lock(mutex_);
    return breaks_;
}

void DebugSink::Forward(std::function<void(std::string_view)> line) {
    std::lock_guard lock(mutex_);
    forward_ = std::move(line);
    // Text kept before forwarding starts is discarded, not forwarded.
    text_.clear();
}

void DebugSink::Write(std::string_view text) {
    std::lock_guard lock(mutex_);
    text_ += text;
    if (echo_) std::fwrite(text.data(), 1, text.size(), stderr);
    if (!forward_) return;
    std::size_t start = 0;
    // Example: with "ab" kept, writing "c\nde" forwards "abc" and keeps "de".
    for (std::size_t end; (end = text_.find('\n', start)) != std::string::npos; start = end + 1) {
        forward_(std::string_view(text_).substr(start, end - start));
    }
    text_.erase(0, start);
}

void DebugSink::Break() {
    std::lock_guard lock(mutex_);
    ++breaks_;
}

}  // namespace platform::wdm
