#pragma once
// TLS over a non-blocking TCP socket with OpenSSL working on the socket itself, for Beast's
// WebSocket stream. Asio's ssl::stream puts a BIO pair and two record-sized buffers of its own
// between OpenSSL and the socket: about 68 KB per connection, held for the connection's whole
// life, while a player's connection is idle nearly all of it. Here OpenSSL reads and writes the
// socket directly and, with SSL_MODE_RELEASE_BUFFERS, gives its record buffers back whenever
// nothing is pending; the socket is waited on through Asio (async_wait), so the rest of the
// server sees an ordinary asynchronous stream on its thread.
//
// One read and one write may be outstanding at a time (what Beast's WebSocket stream does).
// Every OpenSSL call starts with a clear error queue: the queue is per thread, and one thread
// serves many connections.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/teardown.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <array>
#include <iterator>
#include <memory>
#include <utility>

namespace dravel::server {

class TlsStream {
public:
    using executor_type = boost::beast::tcp_stream::executor_type;
    using next_layer_type = boost::beast::tcp_stream;

    TlsStream(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& context)
        : _tcp(std::move(socket)), _ssl(SSL_new(context.native_handle())) {
        boost::system::error_code ec;
        _tcp.socket().non_blocking(true, ec);
        if (_ssl) {
            SSL_set_fd(_ssl.get(), static_cast<int>(_tcp.socket().native_handle()));
            SSL_set_accept_state(_ssl.get());
            SSL_set_mode(_ssl.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                         SSL_MODE_RELEASE_BUFFERS);
        }
    }

    executor_type get_executor() noexcept { return _tcp.get_executor(); }
    next_layer_type& next_layer() noexcept { return _tcp; }
    const next_layer_type& next_layer() const noexcept { return _tcp; }

    // The server's side of the TLS handshake.
    template <class Handler> auto async_handshake(Handler&& handler) {
        return boost::asio::async_compose<Handler, void(boost::system::error_code)>(
            Operation<HandshakeStep>{*this, {}}, handler, _tcp.socket());
    }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(boost::system::error_code, std::size_t)>(
            Operation<ReadStep>{*this, {firstOf(buffers)}}, handler, _tcp.socket());
    }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return boost::asio::async_compose<Handler, void(boost::system::error_code, std::size_t)>(
            Operation<WriteStep<ConstBuffers>>{*this, {buffers}}, handler, _tcp.socket());
    }

private:
    template <class Buffers> static auto firstOf(const Buffers& buffers) {
        return *boost::asio::buffer_sequence_begin(buffers);
    }

    // The most one write puts into one TLS record.
    static constexpr std::size_t recordPayload = 16384;

    // The buffers as one piece of at most one record: Beast hands a WebSocket frame over as its
    // header and its payload, and writing them apart costs a record and a system call each.
    // Gathered into a scratch area of the thread; a retry after the socket was full gathers the
    // same bytes again, which is all OpenSSL asks of a retried write.
    template <class ConstBuffers> static boost::asio::const_buffer gathered(const ConstBuffers& buffers) {
        auto it = boost::asio::buffer_sequence_begin(buffers);
        const auto end = boost::asio::buffer_sequence_end(buffers);
        if (it == end) return {};
        const boost::asio::const_buffer first = *it;
        if (std::next(it) == end || first.size() >= recordPayload) return first;
        thread_local std::array<char, recordPayload> scratch;
        const std::size_t size = boost::asio::buffer_copy(boost::asio::buffer(scratch), buffers);
        return {scratch.data(), size};
    }
    // A read goes into the one buffer it was given.
    static boost::asio::mutable_buffer gathered(const boost::asio::mutable_buffer& readInto) { return readInto; }

    // What one OpenSSL call asks next: done (with a count), wait for the socket, or failed.
    enum class Need { done, read, write, failed, closed };
    Need classify(int result) {
        switch (SSL_get_error(_ssl.get(), result)) {
        case SSL_ERROR_WANT_READ: return Need::read;
        case SSL_ERROR_WANT_WRITE: return Need::write;
        case SSL_ERROR_ZERO_RETURN: return Need::closed;
        default: return Need::failed;
        }
    }

    struct HandshakeStep {
        std::pair<Need, std::size_t> operator()(TlsStream& s) {
            ERR_clear_error();
            const int r = SSL_do_handshake(s._ssl.get());
            return {r == 1 ? Need::done : s.classify(r), 0};
        }
    };
    // One SSL_read_ex into the buffer, or one SSL_write_ex of the gathered buffers.
    template <class Buffers, auto Transfer> struct TransferStep {
        Buffers buffers;
        std::pair<Need, std::size_t> operator()(TlsStream& s) {
            const auto buffer = gathered(buffers);
            if (buffer.size() == 0) return {Need::done, 0};
            std::size_t n = 0;
            ERR_clear_error();
            const int r = Transfer(s._ssl.get(), buffer.data(), buffer.size(), &n);
            return {r == 1 ? Need::done : s.classify(r), n};
        }
    };
    using ReadStep = TransferStep<boost::asio::mutable_buffer, &SSL_read_ex>;
    template <class ConstBuffers> using WriteStep = TransferStep<ConstBuffers, &SSL_write_ex>;

    // Tries the step; when OpenSSL needs the socket, waits for it and tries again. A result on
    // the first try is handed over through the executor, never from inside the initiating call.
    template <class Step> struct Operation {
        TlsStream& stream;
        Step step;
        bool waited = false;

        template <class Self> void operator()(Self& self, boost::system::error_code ec = {}) {
            if (ec) return finish(self, ec, 0);
            if (!stream._ssl) return finish(self, boost::asio::error::no_memory, 0);
            const auto [need, count] = step(stream);
            switch (need) {
            case Need::done: return finish(self, {}, count);
            case Need::read:
            case Need::write:
                waited = true;
                stream._tcp.socket().async_wait(need == Need::read ? boost::asio::socket_base::wait_read
                                                                   : boost::asio::socket_base::wait_write,
                                                std::move(self));
                return;
            case Need::closed: return finish(self, boost::asio::error::eof, 0);
            case Need::failed: return finish(self, boost::asio::ssl::error::stream_truncated, 0);
            }
        }

        template <class Self> void finish(Self& self, boost::system::error_code ec, std::size_t count) {
            if (waited) return complete(self, ec, count);
            waited = true;
            boost::asio::post(stream._tcp.get_executor(),
                              [self = std::move(self), ec, count]() mutable { complete(self, ec, count); });
        }
        template <class Self> static void complete(Self& self, boost::system::error_code ec, std::size_t count) {
            if constexpr (std::is_same_v<Step, HandshakeStep>)
                self.complete(ec);
            else
                self.complete(ec, count);
        }
    };

    struct SslFree {
        void operator()(SSL* ssl) const { SSL_free(ssl); }
    };

    boost::beast::tcp_stream _tcp;
    std::unique_ptr<SSL, SslFree> _ssl;
};

// The WebSocket closing handshake is done; the TCP connection goes as for a plain stream (no
// TLS close_notify: nothing is read after the close frame).
inline void teardown(boost::beast::role_type role, TlsStream& stream, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class TeardownHandler>
void async_teardown(boost::beast::role_type role, TlsStream& stream, TeardownHandler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

} // namespace dravel::server
