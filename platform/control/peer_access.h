#pragma once
// Who may use the control socket: the host's own user, root, and members of the socket's
// group, as the peer's credentials at connection time show them.
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::control {

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // supplementary groups
};

// The credentials of the peer of the connected Unix socket `fd`; false when they cannot
// be had.
bool ReadPeerCredentials(int fd, PeerCredentials& peer);

bool PeerAllowed(const PeerCredentials& peer, uid_t host_user, gid_t socket_group);

}  // namespace platform::control
