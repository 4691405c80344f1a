/*
 * Writes the request text by hand, sends it over a fresh blocking connection and reads until the
 * stream ends, then cuts status and body out of the answer. A status of 0 means no usable answer,
 * and the string then holds the connection error or whatever bytes came.
 */
#pragma once
// HTTP/1.1 requests to a service on loopback, for the Wine tests.
#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <cstdint>
#include <string>
#include <utility>

namespace velarin {

// One request on its own connection; the answer's status and body.
inline std::pair<int, std::string> request(int port, const std::string& method, const std::string& path,
                                           const std::string& body = "") {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    std::error_code error;
    socket.connect({asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port)}, error);
    if (error) return {0, error.message()};
    std::string text =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n";
    if (!body.empty()) {
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    text += "\r\n" + body;
    asio::write(socket, asio::buffer(text), error);
    std::string answer;
    // Ends when the server closes the connection, as the Connection: close header asks; the
    // end-of-file error this leaves is expected.
    asio::read(socket, asio::dynamic_buffer(answer), error);
    const auto head_end = answer.find("\r\n\r\n");
    if (answer.size() < 12 || head_end == std::string::npos) return {0, answer};
    // In "HTTP/1.1 200 OK" the three status digits start at index 9, hence the minimum length of
    // 12.
    return {std::stoi(answer.substr(9, 3)), answer.substr(head_end + 4)};
}

}  // namespace velarin
