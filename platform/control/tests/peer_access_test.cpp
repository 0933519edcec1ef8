// Who gets into the control socket.
#include "platform/control/peer_access.h"

#include <gtest/gtest.h>

namespace platform::control {
namespace {

// Five cases cover each way in: the host's uid, uid 0, the socket's group as primary gid or among
// the supplementary groups, and a user matching none of them, who must be refused.
TEST(PeerAccessTest, TheHostsUserRootAndTheSocketsGroupGetInNobodyElse) {
    constexpr uid_t kHost = 1000;
    constexpr gid_t kGroup = 20;
    struct Case {
        const char* who;
        PeerCredentials peer;
        bool allowed;
    };
    const Case cases[] = {
        {"the host's user", {.uid = kHost, .gid = 1000, .groups = {}}, true},
        {"root", {.uid = 0, .gid = 0, .groups = {}}, true},
        {"the group as primary group", {.uid = 1001, .gid = kGroup, .groups = {}}, true},
        {"the group as supplementary group",
         {.uid = 1001, .gid = 1001, .groups = {4, kGroup}},
         true},
        {"another user", {.uid = 1001, .gid = 1001, .groups = {4, 24}}, false},
    };
    // The case's label is streamed into the failure message, so a failing expectation names the
    // peer that was misjudged.
    for (const Case& c : cases) EXPECT_EQ(PeerAllowed(c.peer, kHost, kGroup), c.allowed) << c.who;
}

}  // namespace
}  // namespace platform::control
