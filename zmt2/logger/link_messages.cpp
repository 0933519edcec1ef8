/*
 * Maps the adapter library's session and setup result codes to the texts shown to the user.
 * Unknown codes keep their number in the text.
 */
#include "zmt2/logger/link_messages.h"

#include "platform/onewire/adapter_library.h"

namespace zmt2 {

namespace ow = platform::onewire;

std::string SessionErrorMessage(std::int32_t r) {
    switch (r) {
        case ow::kSessionDriverMissing:
            return "Отсутствует драйвер";
        case ow::kSessionInvalid:
            return "Invalid session";
        default:
            // Any other session code is shown with its number appended, e.g. "SessionError-7".
            return "SessionError" + std::to_string(r);
    }
}

std::string SetupErrorMessage(std::int16_t r) {
    switch (r) {
        case ow::kSetupFailed:
            return "Setup failed";
        case ow::kSetupLineShorted:
            return "Замыкание линии microLAN";
        case ow::kSetupWrongAdapter:
            return "Неверный выбор адаптера microLAN";
        case ow::kSetupNotSupported:
            return "TMSetup не поддерживается";
        case ow::kSetupPortNotInitialised:
            return "Порт не инициализирован";
        case ow::kSetupPortMissing:
            return "Порт не существует";
        case ow::kSetupAdapterLinkError:
            return "Ошибка связи с адаптером";
        case ow::kSetupForeignEvent:
            return "Постороннее событие на линии microLAN";
        case ow::kSetupInvalidSession:
            return "Invalid session";
        case ow::kSetupDriverMissing:
            return "Отсутствует драйвер";
        default:
            // Any unlisted setup code becomes a generic hardware error carrying the code.
            return "Аппаратная ошибка microLAN " + std::to_string(r);
    }
}

}  // namespace zmt2
