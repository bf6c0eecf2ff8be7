#include "engine_test_support.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace dravel::test {

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "engine_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
};
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QString EngineTest::tempTemplate() {
    const QString shm = QStringLiteral("/dev/shm");
    const QString base = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    return base + QStringLiteral("/dravel-engine-test-XXXXXX");
}

void EngineTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    logs = std::make_unique<LogCapture>();
    GameSettings::instance().load(); // an empty store: every default
    clock = std::make_unique<morvane::ScopedVirtualClock>();
}

void EngineTest::TearDown() {
    clock.reset();
    logs.reset();
}

std::unique_ptr<LocalGame> EngineTest::makeGame(AiDifficulty difficulty, bool resume,
                                                std::uint64_t seed, Gameplay::Callbacks cb) {
    LocalGame::Options options;
    options.difficulty = difficulty;
    options.resume = resume;
    options.seed = seed;
    options.callbacks = std::move(cb);
    auto game = std::make_unique<LocalGame>(options);
    game->load();
    return game;
}

GameCard firstLegal(const CardList& legal) { return legal.front(); }

nlohmann::ordered_json savedGame(int round, int player, const std::vector<GameCard>& placed) {
    nlohmann::ordered_json j;
    j["difficulty"] = "normal";
    j["round"] = round;
    j["player"] = player;
    j["firstPlayer"] = player;
    j["roundScore"] = {0, 0, 0, 0};
    j["gameScore"] = {0, 0, 0, 0};
    j["roundHistory"] = nlohmann::ordered_json::array();
    j["awaitingContinue"] = false;
    j["awaitingTutorial"] = false;
    j["gameOver"] = false;
    nlohmann::ordered_json cards = nlohmann::ordered_json::array();
    for (GameCard c : fullDeck()) {
        c.player = kTaken;
        c.owner = 1;
        for (const GameCard& p : placed)
            if (p.sameCard(c)) c = p;
        cards.push_back(c.toJson());
    }
    j["cards"] = cards;
    return j;
}

} // namespace dravel::test
