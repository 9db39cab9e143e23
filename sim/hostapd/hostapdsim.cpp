// Stands in for the control socket of the WLAN daemon (hostapd) so that the
// WLAN control code can run against a real Unix datagram socket.
//
//   hostapdsim <socket path> [--ssid S] [--passphrase P] [--bssid B] [--station MAC]...
//
// It answers PING, ATTACH, DETACH, GET_CONFIG, STA-FIRST and STA-NEXT as the
// daemon does and "UNKNOWN COMMAND" otherwise. Lines on standard input steer
// it:
//   event <text>             send <text> to every attached client
//   station add <mac>        a station joins (no event is sent)
//   station del <mac>        a station leaves
//   answer <command>\t<text> answer <command> with <text> from now on; "\n"
//                            in <text> stands for a line feed
//   silent on|off            stop or resume answering requests
//   delay <ms>               answer each request <ms> after it came (0: at
//                            once), as a busy daemon does
//   exit                     leave (also at the end of standard input)
// Standard output gets "ready" once the socket is bound, then
// "request: <command>" for every request and "sent: <count>" after an event.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Peer
{
    sockaddr_un address;
    socklen_t length;
};

struct State
{
    std::string ssid = "TARVO4719<000000056>";
    std::string passphrase = "0b5c1e7d";
    std::string bssid = "02:00:00:00:01:00";
    std::vector<std::string> stations;
    std::vector<Peer> attached;
    std::map<std::string, std::string> answers;
    bool silent = false;
    int delayMs = 0;
};

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool samePeer(const Peer& a, const Peer& b)
{
    return a.length == b.length && std::memcmp(&a.address, &b.address, a.length) == 0;
}

std::string stationReply(const std::string& mac)
{
    return mac + "\nflags=[AUTH][ASSOC][AUTHORIZED]\naid=1\n";
}

std::string answer(State& state, const std::string& request, const Peer& peer)
{
    const auto fixed = state.answers.find(request);
    if (fixed != state.answers.end())
        return fixed->second;
    if (request == "PING")
        return "PONG\n";
    if (request == "ATTACH") {
        state.attached.push_back(peer);
        return "OK\n";
    }
    if (request == "DETACH") {
        state.attached.erase(std::remove_if(state.attached.begin(), state.attached.end(),
                                            [&](const Peer& p) { return samePeer(p, peer); }),
                             state.attached.end());
        return "OK\n";
    }
    if (request == "GET_CONFIG") {
        return "bssid=" + state.bssid + "\nssid=" + state.ssid
            + "\nwps_state=disabled\nwpa=2\nkey_mgmt=WPA-PSK\ngroup_cipher=CCMP\nrsn_pairwise_cipher=CCMP\n"
            + "passphrase=" + state.passphrase + "\n";
    }
    if (request == "STA-FIRST")
        return state.stations.empty() ? "FAIL" : stationReply(state.stations.front());
    if (request.compare(0, 9, "STA-NEXT ") == 0) {
        const auto it = std::find(state.stations.begin(), state.stations.end(), request.substr(9));
        if (it == state.stations.end() || it + 1 == state.stations.end())
            return "FAIL";
        return stationReply(*(it + 1));
    }
    return "UNKNOWN COMMAND\n";
}

// Handles one line of standard input; false asks to leave.
bool steer(State& state, int sock, const std::string& line)
{
    const std::string word = line.substr(0, line.find(' '));
    const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
    if (word == "exit")
        return false;
    if (word == "event") {
        int sent = 0;
        for (const Peer& p : state.attached) {
            if (sendto(sock, rest.data(), rest.size(), 0, reinterpret_cast<const sockaddr*>(&p.address), p.length)
                >= 0)
                ++sent;
        }
        std::cout << "sent: " << sent << std::endl;
    } else if (word == "station") {
        const std::string mac = rest.size() > 4 ? rest.substr(4) : std::string();
        if (rest.compare(0, 4, "add ") == 0)
            state.stations.push_back(mac);
        else if (rest.compare(0, 4, "del ") == 0)
            state.stations.erase(std::remove(state.stations.begin(), state.stations.end(), mac),
                                 state.stations.end());
    } else if (word == "answer") {
        const size_t tab = rest.find('\t');
        if (tab != std::string::npos)
            state.answers[rest.substr(0, tab)] = unescape(rest.substr(tab + 1));
    } else if (word == "silent") {
        state.silent = rest == "on";
    } else if (word == "delay") {
        state.delayMs = std::max(0, std::atoi(rest.c_str()));
    }
    std::cout << "done: " << word << std::endl;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <socket path> [--ssid S] [--passphrase P] [--bssid B] [--station MAC]...\n",
                     argv[0]);
        return 2;
    }
    State state;
    const std::string path = argv[1];
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--ssid")
            state.ssid = argv[i + 1];
        else if (option == "--passphrase")
            state.passphrase = argv[i + 1];
        else if (option == "--bssid")
            state.bssid = argv[i + 1];
        else if (option == "--station")
            state.stations.push_back(argv[i + 1]);
    }

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        std::fprintf(stderr, "socket path too long\n");
        return 2;
    }
    std::strcpy(address.sun_path, path.c_str());
    const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    unlink(path.c_str());
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        std::perror("bind");
        return 1;
    }
    std::cout << "ready" << std::endl;

    std::string input;
    for (;;) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            char buffer[4096];
            Peer peer{};
            peer.length = sizeof(peer.address);
            const ssize_t n = recvfrom(sock, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&peer.address),
                                       &peer.length);
            if (n >= 0) {
                const std::string request(buffer, static_cast<size_t>(n));
                std::cout << "request: " << request << std::endl;
                if (!state.silent) {
                    const std::string reply = answer(state, request, peer);
                    if (state.delayMs > 0)
                        usleep(useconds_t(state.delayMs) * 1000);
                    sendto(sock, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer.address),
                           peer.length);
                }
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[1024];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (n <= 0)
                break;
            input.append(buffer, static_cast<size_t>(n));
            size_t end;
            bool keepGoing = true;
            while (keepGoing && (end = input.find('\n')) != std::string::npos) {
                keepGoing = steer(state, sock, input.substr(0, end));
                input.erase(0, end + 1);
            }
            if (!keepGoing)
                break;
        }
    }
    close(sock);
    unlink(path.c_str());
    return 0;
}
