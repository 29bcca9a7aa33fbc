#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for the browser test: serves the files of one folder (with
// byte ranges, as a media element asks for them) and keeps the query of the first request for
// /result?..., which the test page sends when it has seen what it looks for. One thread accepts;
// each connection gets a thread of its own; all are joined when the server goes away.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export/export_test_support.h"

namespace zeb::exporting::testing {

class local_http_server {
  public:
    explicit local_http_server(std::string root) : m_root(std::move(root)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            return;
        }
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { accept_loop(); });
    }
    ~local_http_server() {
        m_stop = true;
        if (m_acceptor.joinable()) {
            m_acceptor.join();
        }
        for (std::thread& t : m_connections) {
            t.join();
        }
        if (m_listen >= 0) {
            ::close(m_listen);
        }
    }
    local_http_server(const local_http_server&) = delete;
    local_http_server& operator=(const local_http_server&) = delete;

    int port() const { return m_port; }  // 0 when the server could not start
    // The result's query, once it came; nothing when it did not come within `limit` (a bound
    // against a browser that never answers, not a measurement).
    std::optional<std::string> wait_for_result(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, limit, [&] { return m_result.has_value(); });
        return m_result;
    }

  private:
    void accept_loop() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd >= 0) {
                m_connections.emplace_back([this, fd] { serve(fd); });
            }
        }
    }
    void serve(int fd) {
        timeval idle{2, 0};  // a browser's spare connection is dropped after this
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && !m_stop) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            head.append(buf, size_t(n));
        }
        const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
        if (sp1 != std::string::npos && sp2 != std::string::npos) {
            respond(fd, head.substr(sp1 + 1, sp2 - sp1 - 1), head);
        }
        ::close(fd);
    }
    void respond(int fd, const std::string& path, const std::string& head) {
        if (path.rfind("/result?", 0) == 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_result) {
                    m_result = path.substr(8);
                }
            }
            m_cv.notify_all();
            send_all(fd, "HTTP/1.0 204 No Content\r\n\r\n");
            return;
        }
        const std::vector<uint8_t> body = file_bytes(m_root + path);
        if (path.find("..") != std::string::npos || body.empty()) {
            send_all(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        size_t from = 0, to = body.size() - 1;
        const size_t range = head.find("Range: bytes=");
        if (range != std::string::npos) {
            std::sscanf(head.c_str() + range + 13, "%zu-%zu", &from, &to);
            to = std::min(to, body.size() - 1);
        }
        const bool partial = range != std::string::npos && from <= to;
        if (!partial) {
            from = 0;
            to = body.size() - 1;
        }
        const std::string type =
            path.size() > 4 && path.substr(path.size() - 4) == ".mp4" ? "video/mp4" : "text/html";
        std::string reply =
            std::string(partial ? "HTTP/1.0 206 Partial Content" : "HTTP/1.0 200 OK") +
            "\r\nContent-Type: " + type + "\r\nAccept-Ranges: bytes\r\n" +
            "Content-Length: " + std::to_string(to - from + 1) + "\r\n";
        if (partial) {
            reply += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) +
                     "/" + std::to_string(body.size()) + "\r\n";
        }
        send_all(fd, reply + "\r\n");
        send_all(fd, std::string(body.begin() + long(from), body.begin() + long(to) + 1));
    }
    static void send_all(int fd, const std::string& s) {
        size_t sent = 0;
        while (sent < s.size()) {
            const ssize_t n = ::send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += size_t(n);
        }
    }

    std::string m_root;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;  // touched by the acceptor only, until joined
    // guards m_result
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<std::string> m_result;
};

}  // namespace zeb::exporting::testing
