// dravel-server: see docs/server.md.

#include "epoll_event_dispatcher.h"
#include "game_server.h"
#include "server_options.h"

#include "dravel/neural_ai.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // epoll reports only the sockets with something to do, where poll() walks all of them on
    // every pass (DRAVEL_QT_DISPATCHER=qt keeps Qt's for comparison).
    dravel::server::installPreferredEventDispatcher();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dravel-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{message}"));

    const auto parsed = dravel::server::parseServerOptions(QCoreApplication::arguments());
    if (const auto* help = std::get_if<dravel::server::HelpRequested>(&parsed)) {
        std::fputs(help->text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "dravel-server: %s\nTry --help.\n", error->toLocal8Bit().constData());
        return 2;
    }
    const auto& options = std::get<dravel::server::ServerOptions>(parsed);

    dravel::server::GameServer server(options);
    auto model = std::make_unique<dravel::NeuralAI>();
    if (!options.modelFile.isEmpty()) {
        if (model->loadModel(options.modelFile.toStdString())) {
            server.setNeuralModel(model.get());
            qInfo().noquote() << "neural model loaded from" << options.modelFile;
        } else {
            qWarning().noquote() << "neural model" << options.modelFile
                                 << "did not load; neural seats play Hard";
        }
    }
    QString error;
    if (!server.listen(&error)) {
        std::fprintf(stderr, "dravel-server: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return QCoreApplication::exec();
}
