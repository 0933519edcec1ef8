#pragma once
// The communications API on the serial port manager of this process: every handle is a
// port opened through `vcomm::PortManager`, and the calls go to its port functions.
#include <atomic>
#include <map>
#include <memory>

#include "platform/commapi/comm_api.h"
#include "platform/vcomm/port_manager.h"

namespace platform::commapi {

struct PortFile;

class PortManagerCommApi final : public CommApi {
public:
    explicit PortManagerCommApi(vcomm::PortManager& ports);
    ~PortManagerCommApi() override;
    PortManagerCommApi(const PortManagerCommApi&) = delete;
    PortManagerCommApi& operator=(const PortManagerCommApi&) = delete;

    HANDLE CreateFile(std::string_view name) override;
    bool CloseHandle(HANDLE file) override;
    bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read) override;
    bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written) override;
    bool FlushFileBuffers(HANDLE file) override;
    bool GetCommState(HANDLE file, DCB* dcb) override;
    bool SetCommState(HANDLE file, const DCB& dcb) override;
    bool SetupComm(HANDLE file, DWORD in_queue, DWORD out_queue) override;
    bool GetCommTimeouts(HANDLE file, COMMTIMEOUTS* timeouts) override;
    bool SetCommTimeouts(HANDLE file, const COMMTIMEOUTS& timeouts) override;
    bool PurgeComm(HANDLE file, DWORD flags) override;
    bool EscapeCommFunction(HANDLE file, DWORD function) override;
    bool TransmitCommChar(HANDLE file, char character) override;
    bool GetCommModemStatus(HANDLE file, DWORD* status) override;
    bool GetCommProperties(HANDLE file, COMMPROP* properties) override;
    bool ClearCommError(HANDLE file, DWORD* errors, COMSTAT* status) override;
    bool SetCommMask(HANDLE file, DWORD mask) override;
    bool GetCommMask(HANDLE file, DWORD* mask) override;
    bool WaitCommEvent(HANDLE file, DWORD* events, DWORD timeout_ms = INFINITE) override;
    bool DeviceIoControl(HANDLE file, DWORD code, const void* input, DWORD input_size, void* output,
                         DWORD output_size, DWORD* returned) override;

    DWORD GetLastError() const override { return last_error_; }

    // From any thread, for a caller that went away: calls waiting on a port end at once
    // with ERROR_OPERATION_ABORTED, and later calls do not wait.
    void Abandon();

private:
    PortFile* Check(HANDLE file);
    bool Fail(DWORD error);
    bool Succeed();

    vcomm::PortManager& ports_;
    std::map<CommFile*, std::unique_ptr<PortFile>> files_;
    DWORD last_error_ = ERROR_SUCCESS;
    std::atomic<bool> abandoned_{false};
};

}  // namespace platform::commapi
