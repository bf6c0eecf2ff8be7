/*
 * Carries one client's WebSocket connection from accept to close, over TLS or plain TCP. Session
 * keeps the state and the rules, while WsSession makes the Beast calls and reports back through
 * handshakeDone, received, written and failed. After start() and the handshakes, each finished
 * read begins the next one; writes form a second chain, from enqueue through writeFront to
 * written. The flags _open, _closing and _gone gate both chains. Cutting the socket makes the
 * pending operations fail, which leads to failed(), where the server is told that the session has
 * ended.
 */
#include "session.h"

#include "game_server.h"
#include "tls_stream.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>

namespace dravel::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

Session::Session(GameServer& server, Shard& shard, std::uint64_t id, std::string address)
    : _server(server), _shard(shard), _id(id), _address(std::move(address)),
      _acceptedAtMs(shard.clock->nowMs()) {
    _deadline.attach(*shard.clock);
    _idleTimer.attach(*shard.clock);
}

Session::~Session() = default;

// The captured shared_ptr keeps the session alive until the task runs; _gone is tested then, not
// now, so work posted before a failure is dropped after it.
void Session::post(std::function<void(Session&)> fn) {
    net::post(executor(), [self = shared_from_this(), fn = std::move(fn)] {
        if (!self->_gone) fn(*self);
    });
}

void Session::start() {
    // Also the base for the time lost since the accept: with a 10000 ms limit and a start 400 ms
    // late, the deadline below gets 9600 ms.
    lastHeardMs = _shard.clock->nowMs();
    // The bucket starts with three seconds' worth: at 10 messages per second, 30.
    allowance = _server.options().messagesPerSecond * 3.0;
    allowanceAtMs = lastHeardMs;
    // One deadline for the TLS and WebSocket handshakes together: a peer that connects and says
    // nothing, or fails its handshake, gives its slot back within it. It runs from the accept:
    // a busy thread that starts the session late does not give the peer extra time.
    _deadline.start(_server.options().handshakeTimeoutMs - (lastHeardMs - _acceptedAtMs),
                    [this] { shutdownSocket(); });
    // Comes before the handshake, so that the sessionClosed call in failed() has a sessionOpened
    // before it.
    _server.sessionOpened(*this);
    handshake();
}

void Session::handshakeDone() {
    _deadline.stop();
    _open = true;
    armIdleTimer();
    readNext();
}

// Called again whenever seating may have changed: a seated or closing session loses its timer, any
// other starts a full idle period. The callback checks the seat once more when it fires.
void Session::armIdleTimer() {
    if (seated() || _closing) {
        _idleTimer.stop();
        return;
    }
    _idleTimer.start(_server.options().idleUnseatedMs, [this] {
        if (!seated()) close(websocket::close_code::policy_error, "idle");
    });
}

void Session::received(std::string text, bool binary) {
    if (_closing) return;
    _server.handleFrame(*this, std::move(text), binary);
}

void Session::deliver(std::shared_ptr<const std::string> frame) {
    net::post(executor(), [self = shared_from_this(), frame = std::move(frame)]() mutable {
        self->enqueue(std::move(frame));
    });
}

void Session::send(const protocol::ServerMessage& message) {
    enqueue(std::make_shared<const std::string>(message.encode()));
}

void Session::sendError(std::string_view code, std::string message) {
    send(protocol::ErrorMsg{std::string(code), std::move(message)});
}

// A frame counts until its write completes, so the limit includes the one being written. With a
// limit of 1000 and 900 queued, a frame of 100 bytes is accepted and one of 101 drops the client.
void Session::enqueue(std::shared_ptr<const std::string> frame) {
    if (!_open || _closing) return;
    // What the client leaves unread piles up here (the socket below holds little): past the
    // limit the client is dropped rather than let it grow without end.
    if (_queuedBytes + frame->size() > static_cast<std::size_t>(_server.options().maxUnreadBytes)) {
        _server.metricsForUpdate().reject(Rejection::slowReader);
        _server.log("connection " + std::to_string(_id) + " is not reading; dropped");
        _closing = true;
        _queue.clear();
        _queuedBytes = 0;
        shutdownSocket();
        return;
    }
    _server.metricsForUpdate().messagesOut.fetch_add(1, std::memory_order_relaxed);
    _queuedBytes += frame->size();
    _queue.push_back(std::move(frame));
    // Beast allows one outstanding write per stream. If one is running, written() picks this frame
    // up later.
    if (!_writing) {
        _writing = true;
        writeFront();
    }
}

void Session::written() {
    // The queue can have been emptied while the write was under way, so there may be nothing to
    // pop.
    if (!_queue.empty()) {
        _queuedBytes -= _queue.front()->size();
        _queue.pop_front();
    }
    if (_queue.empty() || _gone) {
        _writing = false;
        return;
    }
    writeFront();
}

void Session::close(std::uint16_t code, const std::string& reason) {
    if (_closing || _gone) return;
    _closing = true;
    _idleTimer.stop();
    _server.log("closing connection " + std::to_string(_id) + ": " + reason);
    // Without a finished WebSocket handshake no close frame can be sent; cutting the socket ends
    // the pending handshake with an error.
    if (!_open) {
        shutdownSocket();
        return;
    }
    // A peer that does not answer the closing handshake is cut off.
    _deadline.start(_server.options().handshakeTimeoutMs, [this] { shutdownSocket(); });
    sendClose(code, reason);
}

void Session::ping() {
    if (_open && !_closing && !_gone) sendPing();
}

void Session::seatChanged(const std::shared_ptr<Room>& r, int seat) {
    // Read here, on the caller's thread; inside the posted function it would give the session's
    // own shard.
    const std::size_t shardOfRoom = GameServer::currentShard();
    post([r, seat, shardOfRoom](Session& s) {
        if (seat > 0) {
            s.room = r;
            s.roomShard = shardOfRoom;
            s.seatRequestPending = false;
        } else if (s.room == r) {
            // Only the room the session is in can clear it: a late notice from room A leaves the
            // session in B if it has already moved there.
            s.room.reset();
        }
        s.armIdleTimer();
    });
}

// Read, write and handshake errors can all arrive here for one connection; the first does the work
// and the rest return, so sessionClosed runs once.
void Session::failed() {
    if (_gone) return;
    _gone = true;
    _closing = true;
    _deadline.stop();
    _idleTimer.stop();
    _queue.clear();
    _queuedBytes = 0;
    _server.sessionClosed(*this);
}

namespace {

template <class NextLayer> class WsSession final : public Session {
public:
    // The stream is built from the member _tls, because the parameter has been moved from by then.
    WsSession(GameServer& server, Shard& shard, std::uint64_t id, std::string address,
              tcp::socket socket, std::shared_ptr<net::ssl::context> tls)
        : Session(server, shard, id, std::move(address)), _tls(std::move(tls)),
          _ws(makeStream(std::move(socket), _tls)) {}

private:
    static websocket::stream<NextLayer> makeStream(tcp::socket socket,
                                                   const std::shared_ptr<net::ssl::context>& tls) {
        if constexpr (std::is_same_v<NextLayer, beast::tcp_stream>)
            return websocket::stream<NextLayer>(std::move(socket));
        else
            return websocket::stream<NextLayer>(std::move(socket), *tls);
    }

    std::shared_ptr<WsSession> self() { return std::static_pointer_cast<WsSession>(shared_from_this()); }

    net::any_io_executor executor() override { return _ws.get_executor(); }

    void handshake() override {
        if constexpr (std::is_same_v<NextLayer, beast::tcp_stream>) {
            acceptWebSocket();
        } else {
            _ws.next_layer().async_handshake([s = self()](beast::error_code ec) {
                if (ec) return s->handshakeFailed();
                s->acceptWebSocket();
            });
        }
    }

    void handshakeFailed() {
        _server.metricsForUpdate().reject(Rejection::handshakeFailed);
        failed();
    }

    void acceptWebSocket() {
        _ws.read_message_max(static_cast<std::size_t>(_server.options().maxMessageBytes));
        _ws.auto_fragment(false);
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::milliseconds(_server.options().handshakeTimeoutMs);
        // Beast's own idle timeout and pings are off; pings go out through ping() instead.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        _ws.set_option(timeouts);
        _ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
            res.set(beast::http::field::server, "dravel-server");
        }));
        // Capturing plain this is enough, as _ws owns the callback and is itself a member; a
        // shared_ptr here would form a cycle. Beast calls it while a read is in progress.
        _ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) lastHeardMs = shard().clock->nowMs();
        });
        _ws.async_accept([s = self()](beast::error_code ec) {
            if (ec) return s->handshakeFailed();
            s->handshakeDone();
        });
    }

    void readNext() override {
        _ws.async_read(_buffer, [s = self()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (ec == websocket::error::message_too_big)
                    s->_server.metricsForUpdate().reject(Rejection::oversizeMessage);
                return s->failed();
            }
            std::string text = beast::buffers_to_string(s->_buffer.data());
            s->_buffer.consume(s->_buffer.size());
            // One large message would otherwise pin its memory for the rest of the connection; up
            // to 4096 bytes are kept for reuse.
            if (s->_buffer.capacity() > 4096) s->_buffer.shrink_to_fit();
            // got_text() describes the latest message, so it is asked before the next read starts.
            s->received(std::move(text), !s->_ws.got_text());
            s->readNext();
        });
    }

    void writeFront() override {
        _ws.text(true);
        _ws.async_write(net::buffer(*_queue.front()), [s = self()](beast::error_code ec, std::size_t) {
            if (ec) return s->failed();
            s->written();
        });
    }

    // One control frame (ping or close) at a time: a peer still owing the last one is not
    // reading, and is cut off rather than queued for.
    void sendClose(std::uint16_t code, const std::string& reason) override {
        if (_controlPending) return shutdownSocket();
        _controlPending = true;
        _ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason), [s = self()](beast::error_code) {
            s->_controlPending = false;
            s->shutdownSocket();
        });
    }

    void sendPing() override {
        // The flag clears once the ping is written, not when its pong arrives; a ping requested in
        // between is skipped.
        if (_controlPending) return;
        _controlPending = true;
        _ws.async_ping({}, [s = self()](beast::error_code ec) {
            s->_controlPending = false;
            if (ec) s->shutdownSocket();
        });
    }

    // Does not call failed() itself: the outstanding operations do, when they complete with an
    // error. Errors are ignored, so repeated calls do no harm.
    void shutdownSocket() override {
        beast::error_code ec;
        beast::get_lowest_layer(_ws).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(_ws).socket().close(ec);
    }

    std::shared_ptr<net::ssl::context> _tls; // kept alive: a reload does not pull it away
    // Declared after _tls, so it is built after the context and destroyed before it.
    websocket::stream<NextLayer> _ws;
    beast::flat_buffer _buffer;
    bool _controlPending = false;
};

} // namespace

// The session must be owned by a shared_ptr before start(), since its handlers use
// shared_from_this().
std::shared_ptr<Session> makeSession(GameServer& server, Shard& shard, std::uint64_t id,
                                     std::string address, tcp::socket socket,
                                     std::shared_ptr<net::ssl::context> tls) {
    if (tls)
        return std::make_shared<WsSession<TlsStream>>(
            server, shard, id, std::move(address), std::move(socket), std::move(tls));
    return std::make_shared<WsSession<beast::tcp_stream>>(server, shard, id, std::move(address),
                                                          std::move(socket), nullptr);
}

} // namespace dravel::server
