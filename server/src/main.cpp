// dravel-server: see docs/server.md.

#include "game_server.h"
#include "server_options.h"

#include "dravel/neural_ai.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdio>
#include <memory>
#include <thread>

namespace {

// The wait is one-shot, so the handler ends by calling this function again. It keeps references to
// both arguments, so they must outlive the thread running the context; main joins that thread
// before either goes out of scope.
void waitForSignals(boost::asio::signal_set& signals, dravel::server::GameServer& server) {
    signals.async_wait([&](const boost::system::error_code& ec, int number) {
        // An error, such as a cancelled wait, ends the chain: nothing is armed again.
        if (ec) return;
        if (number == SIGUSR1) {
            // Hands the allocator's free pages back to the system, so that the resident size
            // shows what is in use (a memory soak reads it before and after).
#if defined(__GLIBC__)
            malloc_trim(0);
            server.logAlways("SIGUSR1: free heap pages returned to the system");
#else
            server.logAlways("SIGUSR1: this C library cannot return free heap pages");
#endif
        } else if (number == SIGHUP) {
            std::string error;
            if (server.reloadCertificate(&error))
                server.logAlways("certificate and key reloaded; new connections use them");
            else
                server.logAlways("certificate reload failed, keeping the old one: " + error);
        } else {
            // SIGINT lands here along with SIGTERM. The drain is what lets wait() in main return,
            // and this thread keeps taking signals meanwhile.
            server.drain();
        }
        waitForSignals(signals, server);
    });
}

} // namespace

// Exit status: 0 after help or a normal stop, 2 for a bad command line, 1 when a requested model
// does not load or listening fails.
int main(int argc, char** argv) {
    // Writing to a socket whose peer has gone then fails with an error instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv, argv + argc);
    const auto parsed = dravel::server::parseServerOptions(arguments);
    if (const auto* help = std::get_if<dravel::server::HelpRequested>(&parsed)) {
        std::fputs(help->text.c_str(), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "dravel-server: %s\nTry --help.\n", error->c_str());
        return 2;
    }
    // The help and error cases have returned by now; std::get would throw if the result held
    // either.
    auto options = std::get<dravel::server::ServerOptions>(parsed);

    // The neural difficulty plays the shipped model unless told otherwise; a model that was asked
    // for and does not load stops the server, and with none at all neural rooms are refused.
    const bool modelGiven = !options.modelFile.empty();
    // modelGiven has to be read before this line fills in the path, or a shipped model that fails
    // to load would stop the server as a requested one does.
    if (!modelGiven && !options.noModel) options.modelFile = dravel::server::findShippedModel(argv[0]);
    dravel::server::GameServer server(options);
    // The server gets only a raw pointer, so main has to keep the model alive while rooms may use
    // it. The pointer is set before listen() starts the threads, as it is a plain field without a
    // lock.
    auto model = std::make_unique<dravel::NeuralAI>();
    if (!options.modelFile.empty()) {
        if (model->loadModel(options.modelFile)) {
            server.setNeuralModel(model.get());
            server.logAlways("neural model loaded from " + options.modelFile);
        } else if (modelGiven) {
            std::fprintf(stderr, "dravel-server: the neural model %s did not load\n", options.modelFile.c_str());
            return 1;
        } else {
            server.logAlways("WARNING: the shipped neural model " + options.modelFile +
                             " did not load; \"neural\" rooms will be refused");
        }
    } else {
        server.logAlways(std::string("WARNING: ") +
                         (options.noModel ? "started with --no-model" : "no neural model found (see --model)") +
                         "; \"neural\" rooms will be refused");
    }

    // The handlers are in place before the start-up line tells anyone to send a signal.
    boost::asio::io_context signalContext;
    // The constructor takes three signals at most, hence the separate add() for the fourth.
    boost::asio::signal_set signals(signalContext, SIGINT, SIGTERM, SIGHUP);
    signals.add(SIGUSR1);
    waitForSignals(signals, server);
    std::thread signalThread([&] { signalContext.run(); });

    std::string error;
    if (!server.listen(&error)) {
        // The thread must be joined before returning, since destroying a joinable std::thread
        // terminates the process.
        signalContext.stop();
        signalThread.join();
        std::fprintf(stderr, "dravel-server: %s\n", error.c_str());
        return 1;
    }
    server.logAlways("dravel-server listening on " + server.url() +
                     (options.address == "0.0.0.0" || options.address == "::"
                          ? " (all addresses; clients elsewhere use this machine's name)"
                          : ""));
    // The port stays at -1 when there is no metrics listener.
    if (server.metricsPort() >= 0)
        server.logAlways("health and metrics on http://" + options.metricsAddress + ":" +
                         std::to_string(server.metricsPort()) + "/healthz and /metrics");

    server.wait();
    // A signal wait is still pending, so run() would not return by itself and the join would hang.
    signalContext.stop();
    signalThread.join();
    server.logAlways("stopped");
    return 0;
}
