/*
 * Checks the texts that session and adapter set-up results turn into, including the fallbacks for
 * codes that have no text of their own.
 */
#include "zmt2/logger/link_messages.h"

#include <gtest/gtest.h>

namespace {

TEST(LinkMessages, SessionFailures) {
    EXPECT_EQ(zmt2::SessionErrorMessage(-201), "Отсутствует драйвер");
    EXPECT_EQ(zmt2::SessionErrorMessage(-200), "Invalid session");
    // Codes without a text give SessionError followed by the number with no space, 0 included.
    EXPECT_EQ(zmt2::SessionErrorMessage(-5), "SessionError-5");
    EXPECT_EQ(zmt2::SessionErrorMessage(0), "SessionError0");
}

TEST(LinkMessages, SetupFailures) {
    // Unlisted set-up results, positive or negative, give the hardware-error text with the number,
    // while -200 and -201 share the session texts.
    const struct {
        std::int16_t result;
        const char* text;
    } cases[] = {
        {0, "Setup failed"},
        {2, "Замыкание линии microLAN"},
        {3, "Неверный выбор адаптера microLAN"},
        {4, "TMSetup не поддерживается"},
        {-1, "Порт не инициализирован"},
        {-2, "Порт не существует"},
        {-12, "Ошибка связи с адаптером"},
        {-13, "Постороннее событие на линии microLAN"},
        {-200, "Invalid session"},
        {-201, "Отсутствует драйвер"},
        {5, "Аппаратная ошибка microLAN 5"},
        {-3, "Аппаратная ошибка microLAN -3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zmt2::SetupErrorMessage(c.result), c.text) << "result " << c.result;
    }
}

}  // namespace
