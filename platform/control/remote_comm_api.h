#pragma once
// The communications API of the ports of a running driver host, for other processes,
// through its control socket: the same calls with the same error codes as in the host
// itself. Every open port has a connection of its own, so handles can be used from
// different threads (each handle from one thread at a time). A port whose connection
// broke (the host went away) fails its calls with ERROR_DEVICE_REMOVED; a CreateFile that
// cannot reach the host fails with ERROR_FILE_NOT_FOUND.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "platform/commapi/comm_api.h"
#include "platform/control/messages.h"

namespace platform::control {

struct RemoteFile;

class RemoteCommApi final : public commapi::CommApi {
public:
    // The control socket of the host; by default rundir::HostControlSocket().
    explicit RemoteCommApi(std::filesystem::path socket = {});
    ~RemoteCommApi() override;
    RemoteCommApi(const RemoteCommApi&) = delete;
    RemoteCommApi& operator=(const RemoteCommApi&) = delete;

    using HANDLE = commapi::HANDLE;
    using DWORD = commapi::DWORD;

    HANDLE CreateFile(std::string_view name) override;
    bool CloseHandle(HANDLE file) override;
    bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read) override;
    bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written) override;
    bool FlushFileBuffers(HANDLE file) override;
    bool GetCommState(HANDLE file, commapi::DCB* dcb) override;
    bool SetCommState(HANDLE file, const commapi::DCB& dcb) override;
    bool SetupComm(HANDLE file, DWORD in_queue, DWORD out_queue) override;
    bool GetCommTimeouts(HANDLE file, commapi::COMMTIMEOUTS* timeouts) override;
    bool SetCommTimeouts(HANDLE file, const commapi::COMMTIMEOUTS& timeouts) override;
    bool PurgeComm(HANDLE file, DWORD flags) override;
    bool EscapeCommFunction(HANDLE file, DWORD function) override;
    bool TransmitCommChar(HANDLE file, char character) override;
    bool GetCommModemStatus(HANDLE file, DWORD* status) override;
    bool GetCommProperties(HANDLE file, COMMPROP* properties) override;
    bool ClearCommError(HANDLE file, DWORD* errors, commapi::COMSTAT* status) override;
    bool SetCommMask(HANDLE file, DWORD mask) override;
    bool GetCommMask(HANDLE file, DWORD* mask) override;
    bool WaitCommEvent(HANDLE file, DWORD* events, DWORD timeout_ms = commapi::INFINITE) override;
    bool DeviceIoControl(HANDLE file, DWORD code, const void* input, DWORD input_size, void* output,
                         DWORD output_size, DWORD* returned) override;

    DWORD GetLastError() const override;

private:
    // Sends `request` for the port of `file`: true when the host answered with success. The
    // answer is in `response` either way, its error code kept for GetLastError.
    bool Call(HANDLE file, Request request, Response& response);
    bool Call(HANDLE file, Request request);
    bool Fail(DWORD error);

    const std::filesystem::path socket_;
    mutable std::mutex mutex_;
    std::map<commapi::CommFile*, std::unique_ptr<RemoteFile>> files_;
    DWORD last_error_ = commapi::ERROR_SUCCESS;
};

}  // namespace platform::control
