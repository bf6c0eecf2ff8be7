// The server's own TLS stream under Beast's WebSocket stream, against Asio's ssl::stream as the
// client: frames of every size arrive whole and in order, also when the socket is full again and
// again and every write has to be tried once more.

#include "server_harness.h"
#include "tls_stream.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace dravel::server;
using dravel::server::testing::TestCertificate;
namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

namespace {

// Sizes around the record size and the WebSocket header sizes, many times over.
std::vector<std::string> framesToSend() {
    const std::size_t sizes[] = {1, 2, 125, 126, 300, 16380, 16384, 16390, 65535, 65536, 200000};
    std::vector<std::string> frames;
    for (int round = 0; round < 4; ++round)
        for (std::size_t size : sizes) {
            std::string frame(size, '\0');
            for (std::size_t i = 0; i < size; ++i) frame[i] = static_cast<char>('a' + (i * 7 + frames.size()) % 26);
            frames.push_back(std::move(frame));
        }
    return frames;
}

} // namespace

TEST(TlsStreamTest, FramesArriveWholeAndInOrderThroughAFullSocket) {
    const auto& certificate = TestCertificate::get();
    ASSERT_FALSE(certificate.certificate.isNull()) << "openssl made no certificate";
    net::ssl::context serverTls(net::ssl::context::tls_server);
    serverTls.use_certificate_chain_file(certificate.certFile.toStdString());
    serverTls.use_private_key_file(certificate.keyFile.toStdString(), net::ssl::context::pem);
    const auto frames = framesToSend();

    // Small socket buffers on both sides: the writer meets a full socket many times per frame.
    net::io_context serverIo;
    tcp::acceptor acceptor(serverIo, {net::ip::make_address("127.0.0.1"), 0});
    const auto port = acceptor.local_endpoint().port();
    std::string serverError;
    std::thread server([&] {
        tcp::socket socket = acceptor.accept();
        socket.set_option(net::socket_base::send_buffer_size(16384));
        websocket::stream<TlsStream> ws(std::move(socket), serverTls);
        std::size_t next = 0;
        std::function<void(boost::system::error_code, std::size_t)> sendNext = [&](boost::system::error_code ec,
                                                                                   std::size_t) {
            if (ec) serverError = "write: " + ec.message();
            if (ec || next == frames.size()) return;
            ws.async_write(net::buffer(frames[next++]), sendNext);
        };
        ws.next_layer().async_handshake([&](boost::system::error_code ec) {
            if (ec) return void(serverError = "handshake: " + ec.message());
            ws.async_accept([&](boost::system::error_code acceptError) {
                if (acceptError) return void(serverError = "accept: " + acceptError.message());
                ws.binary(true);
                sendNext({}, 0);
            });
        });
        serverIo.run();
    });

    net::io_context clientIo;
    net::ssl::context clientTls(net::ssl::context::tls_client);
    clientTls.load_verify_file(certificate.certFile.toStdString());
    clientTls.set_verify_mode(net::ssl::verify_peer);
    websocket::stream<net::ssl::stream<tcp::socket>> client(clientIo, clientTls);
    client.next_layer().next_layer().connect({net::ip::make_address("127.0.0.1"), port});
    client.next_layer().next_layer().set_option(net::socket_base::receive_buffer_size(16384));
    client.next_layer().handshake(net::ssl::stream_base::client);
    client.handshake("localhost", "/");
    client.read_message_max(1 << 20);

    // Read every frame; on a fault, close so that the writer stops too.
    const std::string readError = [&]() -> std::string {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            boost::beast::flat_buffer buffer;
            boost::system::error_code ec;
            client.read(buffer, ec);
            if (ec) return "frame " + std::to_string(i) + ": " + ec.message();
            if (boost::beast::buffers_to_string(buffer.data()) != frames[i])
                return "frame " + std::to_string(i) + " arrived changed";
        }
        return {};
    }();
    boost::system::error_code ignored;
    client.next_layer().next_layer().close(ignored);
    server.join();
    EXPECT_EQ(readError, "");
    EXPECT_EQ(serverError, "");
}
