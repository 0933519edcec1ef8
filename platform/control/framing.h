#pragma once
// Frames on a stream socket: a 32-bit little-endian size, then that many bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::control {

enum class FrameResult {
    Ok,
    Closed,    // the peer closed the connection between frames
    TooLarge,  // the size exceeds the limit; nothing of the frame was read
    Broken,    // the connection failed or ended inside a frame
};

// Reads one frame from the blocking socket `fd`. `size` receives the announced size.
FrameResult ReadFrame(int fd, std::size_t limit, std::vector<std::uint8_t>& frame,
                      std::size_t* size = nullptr);
// Writes one frame; false when the connection failed.
bool WriteFrame(int fd, std::span<const std::uint8_t> frame);

}  // namespace platform::control
