/*
 * Runs a loopback TCP listener on a port the system chooses, and answers each connection on its
 * own thread with hand-written bytes taken from the shared fault table. AcceptLoop polls the
 * listening socket, records each accepted socket in open_, and starts a worker in workers_. The
 * worker reads the request head, takes the path, counts a hit, and writes the fault's header form.
 * It then removes its socket from open_ and closes it. Stop sets stopping_, which every loop
 * checks, joins the accept thread, shuts down the open sockets so that blocked workers return, and
 * joins the workers.
 */
#include "rawfaults.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {
// Cap on the request head. A head that reaches this size without a blank line is still parsed from
// what arrived.
constexpr size_t kMaxRequestHead = 64 * 1024;
// Target size of each send in the Cut and Lines answers, so a large header count never needs one
// string of its full size.
constexpr size_t kPiece = 64 * 1024;
} // namespace

TRawFaultListener::~TRawFaultListener()
{
    Stop();
}

bool TRawFaultListener::Start(std::string &error)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = std::string("raw port: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port stays 0 from the zeroed address, so the system picks one, and getsockname reads it back
    // into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        error = std::string("raw port: cannot listen on 127.0.0.1: ") + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void TRawFaultListener::Stop()
{
    // Set first so that the accept loop's 50 ms poll, the workers' 100 ms polls and Send all see
    // it and end.
    stopping_ = true;
    if (acceptThread_.joinable())
        acceptThread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    std::list<std::thread> workers;
    {
        std::lock_guard<std::mutex> l(lock_);
        for (int fd : open_)
            ::shutdown(fd, SHUT_RDWR); // a worker blocked in send or recv returns
        // The list is swapped out under the lock and joined without it, because each worker takes
        // lock_ on its way out. The accept thread is already joined, so no new worker can appear.
        workers.swap(workers_);
    }
    for (std::thread &t : workers)
        t.join();
}

void TRawFaultListener::AcceptLoop()
{
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        // A timeout or error loops back, so stopping_ is checked at least every 50 ms.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> l(lock_);
        open_.push_back(fd);
        // Finished threads stay in workers_ until Stop joins them.
        workers_.emplace_back([this, fd] {
            Serve(fd);
            std::lock_guard<std::mutex> g(lock_);
            open_.remove(fd);
            ::close(fd);
        });
    }
}

bool TRawFaultListener::Send(int fd, const std::string &bytes) const
{
    size_t at = 0;
    while (at < bytes.size()) {
        if (stopping_)
            return false;
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) {
            // Only EINTR is retried; zero bytes sent or any other error ends the answer.
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        at += size_t(n);
    }
    return true;
}

void TRawFaultListener::Serve(int fd)
{
    // The request head: enough to know the path.
    std::string head;
    char buf[4096];
    // Ends on the blank line, at the size cap, or on stop; whatever arrived is then parsed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRequestHead && !stopping_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        head.append(buf, size_t(n));
    }
    const size_t sp1 = head.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
    // The path is the text between the first two spaces. "GET /modinfo.json?x=1 HTTP/1.1" gives
    // "/modinfo.json?x=1", and the query is cut next. Without a second space the path is empty.
    std::string path = sp2 == std::string::npos ? std::string() : head.substr(sp1 + 1, sp2 - sp1 - 1);
    path = path.substr(0, path.find('?'));
    // A hit is counted even when the answer is the 404.
    faults_.CountHit(path);
    const auto fault = faults_.Get(path);
    if (!fault || fault->header == TFault::THeader::None) {
        // Content-Length 26 matches the 26 bytes of the body line.
        Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 26\r\nConnection: close\r\n\r\n"
                 "no raw fault for the path\n");
        return;
    }
    switch (fault->header) {
    case TFault::THeader::Junk:
        Send(fd, "this is no HTTP answer\r\n\r\n");
        return;
    case TFault::THeader::Cut: {
        // Header lines without the empty line that would end them, then the connection closes.
        if (!Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"))
            return;
        const std::string line = "X-Filler: " + std::string(100, 'x') + "\r\n";
        std::string piece;
        // headerBytes counts filler bytes. Each line is 112 bytes, and the last piece is
        // truncated, so cut:300 sends two whole lines and 76 bytes of a third.
        int64_t left = fault->headerBytes;
        while (left > 0) {
            piece.clear();
            while (piece.size() < kPiece && int64_t(piece.size()) < left)
                piece += line;
            if (int64_t(piece.size()) > left)
                piece.resize(size_t(left));
            if (!Send(fd, piece))
                return;
            left -= int64_t(piece.size());
        }
        return;
    }
    case TFault::THeader::Lines: {
        // Many short header lines, then a complete answer.
        if (!Send(fd, "HTTP/1.1 200 OK\r\n"))
            return;
        const std::string line = "X-A: 1\r\n";
        std::string piece;
        // Here headerBytes counts lines, not bytes. Each line is 8 bytes, sent in pieces of up to
        // 8192 lines, so lines:3 sends 24 bytes.
        for (int64_t i = 0; i < fault->headerBytes;) {
            piece.clear();
            for (; i < fault->headerBytes && piece.size() < kPiece; ++i)
                piece += line;
            if (!Send(fd, piece))
                return;
        }
        const std::string body = "{\"modData\":[{\"srvlist\":\"\"}]}\n";
        // Content-Length is taken from the body, and the blank line closes the long header.
        Send(fd, "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body);
        return;
    }
    // None was already answered with the 404 above.
    case TFault::THeader::None:
        return;
    }
}

} // namespace sim
