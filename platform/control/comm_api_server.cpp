/*
 * Turns decoded control requests into calls on a CommApi and packs each result into a Response.
 * CreateFile stores the opened port in open_ under a number that stands for it on this connection
 * only, and every other operation looks that number up first. The acquire and release hooks
 * bracket each port's life: acquire before the open, and release after a failed open, a close, or
 * the server's destruction. Each reply carries the API's last error, except argument checks that
 * fail before the API is called.
 */
#include "platform/control/comm_api_server.h"

namespace platform::control {

using namespace commapi;

CommApiServer::CommApiServer(CommApi& api, Hooks hooks) : api_(api), hooks_(std::move(hooks)) {}

CommApiServer::~CommApiServer() {
    // Ports the connection left open are closed here and their names released, so a client that
    // drops does not keep them held.
    for (const auto& [number, port] : open_) {
        api_.CloseHandle(port.handle);
        if (hooks_.release) hooks_.release(port.name);
    }
}

bool CommApiServer::Serves(Op op) {
    // A range test on Op's values, so the communications operations must stay next to each other
    // in Op's order, from CreateFile through DeviceIoControl.
    return op >= Op::CreateFile && op <= Op::DeviceIoControl;
}

Response CommApiServer::Serve(const Request& request) {
    Response response;
    response.op = request.op;
    // The error comes from the API even on success; fail below sets its own code and leaves the
    // API untouched.
    const auto done = [&](bool ok) {
        response.ok = ok;
        response.error = api_.GetLastError();
        return response;
    };
    const auto fail = [&](DWORD error) {
        response.ok = false;
        response.error = error;
        return response;
    };

    if (request.op == Op::CreateFile) {
        const std::string name(PortNameOf(request.text));
        // A refused acquire returns before anything was opened, so no release follows.
        if (hooks_.acquire && !hooks_.acquire(name)) return fail(ERROR_ACCESS_DENIED);
        const HANDLE handle = api_.CreateFile(request.text);
        if (handle == INVALID_HANDLE_VALUE) {
            // The acquire succeeded, so a failed open must release the name to keep acquire and
            // release paired.
            if (hooks_.release) hooks_.release(name);
            return done(false);
        }
        response.handle = next_handle_++;
        open_[response.handle] = {handle, name};
        return done(true);
    }

    const auto it = open_.find(request.handle);
    if (it == open_.end()) return fail(ERROR_INVALID_HANDLE);
    const HANDLE h = it->second.handle;
    switch (request.op) {
        case Op::CloseHandle: {
            const std::string name = it->second.name;
            // The name is copied before the entry is erased, and the number is dropped even when
            // the close then fails.
            open_.erase(it);
            const bool ok = api_.CloseHandle(h);
            if (hooks_.release) hooks_.release(name);
            return done(ok);
        }
        case Op::ReadFile: {
            // value is the byte count; capping it at kMaxData keeps the reply within what the
            // decoder takes for a Data part.
            if (request.value > kMaxData) return fail(ERROR_INVALID_PARAMETER);
            response.data.resize(request.value);
            DWORD read = 0;
            const bool ok = api_.ReadFile(h, response.data.data(), request.value, &read);
            // Trimmed to what was read: asking for 64 bytes and getting 10 sends back 10.
            response.data.resize(read);
            return done(ok);
        }
        case Op::WriteFile: {
            DWORD written = 0;
            const bool ok = api_.WriteFile(h, request.data.data(),
                                           static_cast<DWORD>(request.data.size()), &written);
            response.value = written;
            return done(ok);
        }
        case Op::FlushFileBuffers:
            return done(api_.FlushFileBuffers(h));
        case Op::GetCommState:
            return done(api_.GetCommState(h, &response.dcb));
        case Op::SetCommState:
            return done(api_.SetCommState(h, request.dcb));
        case Op::SetupComm:
            return done(api_.SetupComm(h, request.value, request.value2));
        case Op::GetCommTimeouts:
            return done(api_.GetCommTimeouts(h, &response.timeouts));
        case Op::SetCommTimeouts:
            return done(api_.SetCommTimeouts(h, request.timeouts));
        case Op::PurgeComm:
            return done(api_.PurgeComm(h, request.value));
        case Op::EscapeCommFunction:
            return done(api_.EscapeCommFunction(h, request.value));
        case Op::TransmitCommChar:
            // A value above 0xFF is refused rather than cut down, so 0x141 does not go out as
            // 0x41.
            if (request.value > 0xFF) return fail(ERROR_INVALID_PARAMETER);
            return done(api_.TransmitCommChar(h, static_cast<char>(request.value)));
        case Op::GetCommModemStatus:
            return done(api_.GetCommModemStatus(h, &response.value));
        case Op::GetCommProperties:
            return done(api_.GetCommProperties(h, &response.properties));
        case Op::ClearCommError:
            return done(api_.ClearCommError(h, &response.value, &response.status));
        case Op::SetCommMask:
            return done(api_.SetCommMask(h, request.value));
        case Op::GetCommMask:
            return done(api_.GetCommMask(h, &response.value));
        case Op::WaitCommEvent:
            // value carries the timeout in milliseconds on the way in and the events on the way
            // out.
            return done(api_.WaitCommEvent(h, &response.value, request.value));
        case Op::DeviceIoControl: {
            // value is the control code and value2 the output size; empty buffers reach the API as
            // null.
            if (request.value2 > kMaxData) return fail(ERROR_INVALID_PARAMETER);
            response.data.resize(request.value2);
            DWORD returned = 0;
            const bool ok = api_.DeviceIoControl(
                h, request.value, request.data.empty() ? nullptr : request.data.data(),
                static_cast<DWORD>(request.data.size()),
                response.data.empty() ? nullptr : response.data.data(), request.value2, &returned);
            // The output data keeps the full value2 size; value tells how many of its bytes were
            // returned.
            response.value = returned;
            return done(ok);
        }
        default:
            return fail(ERROR_INVALID_PARAMETER);
    }
}

}  // namespace platform::control
