// The game window until the application shell exists: a resizable window with the table of a new
// local game at Normal (or, with --resume, the saved game), its overlays, and a fresh game after
// the last one ends.

#include "demo_overlays.h"

#include "table/dravel.h"
#include "table/game_audio.h"
#include "table/table_view.h"

#include "engine/game_settings.h"

#include "dravel/texts.h"

#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QWidget>

#include <memory>

namespace {

class GameWindow : public QWidget {
public:
    explicit GameWindow(bool resume) {
        setWindowTitle(dravel::S::current().appTitle());
        setMinimumSize(700, 400);
        _layout = new QGridLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        start(resume);
    }

    void start(bool resume) {
        delete _view; // and the overlays on it, before the table they show
        _view = nullptr;
        _table = std::make_unique<dravel::Dravel>(dravel::AIDifficulty::normal, resume);
        _view = new dravel::TableView(*_table, this);
        _layout->addWidget(_view, 0, 0);
        _overlays = new dravel::DemoOverlays(*_table, [this] {
            // A new game once the window has finished with this one.
            QTimer::singleShot(0, this, [this] { start(false); });
        }, _view);
        _overlays->setGeometry(_view->rect());
        _view->show();
        _view->setFocus();
    }

    ~GameWindow() override {
        delete _view; // before the table it shows
        _view = nullptr;
    }

private:
    QGridLayout* _layout;
    std::unique_ptr<dravel::Dravel> _table;
    dravel::TableView* _view = nullptr;
    dravel::DemoOverlays* _overlays = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dravel"));
    QApplication::setOrganizationName(QStringLiteral("Dravel"));

    dravel::GameSettings::instance().load();
    dravel::S::load(dravel::GameSettings::instance().effectiveLocale());
    dravel::GameAudio::instance().preload();

    const bool resume = QApplication::arguments().contains(QStringLiteral("--resume"));
    GameWindow window(resume);
    const QSize available = QGuiApplication::primaryScreen()
                                ? QGuiApplication::primaryScreen()->availableSize()
                                : QSize(1480, 840);
    window.resize(std::min(1480, available.width() - 40), std::min(840, available.height() - 60));
    window.show();
    return QApplication::exec();
}
