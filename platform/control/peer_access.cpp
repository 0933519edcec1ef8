/*
 * Reads the credentials of a Unix socket's peer and judges them for the control socket.
 * ReadPeerCredentials takes pid, user and primary group from SO_PEERCRED and the supplementary
 * groups from SO_PEERGROUPS; PeerAllowed then weighs them against the host's user and the socket's
 * group.
 */
#include "platform/control/peer_access.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace platform::control {

bool ReadPeerCredentials(int fd, PeerCredentials& peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    // The groups the peer had when it connected (kernels without them: none).
    peer.groups.assign(64, 0);
    socklen_t bytes = static_cast<socklen_t>(peer.groups.size() * sizeof(gid_t));
    int result = ::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, peer.groups.data(), &bytes);
    // ERANGE means 64 entries were too few; the kernel has set `bytes` to the size it needs, so
    // the vector grows to that and is asked once more.
    if (result != 0 && errno == ERANGE) {
        peer.groups.assign(bytes / sizeof(gid_t), 0);
        result = ::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, peer.groups.data(), &bytes);
    }
    // A failed group query leaves no groups rather than failing the whole read; on success `bytes`
    // holds what was filled, e.g. 12 bytes of 4-byte gid_t give 3 groups.
    peer.groups.resize(result == 0 ? bytes / sizeof(gid_t) : 0);
    return true;
}

bool PeerAllowed(const PeerCredentials& peer, uid_t host_user, gid_t socket_group) {
    // User 0 always passes.
    if (peer.uid == 0 || peer.uid == host_user || peer.gid == socket_group) return true;
    return std::ranges::find(peer.groups, socket_group) != peer.groups.end();
}

}  // namespace platform::control
