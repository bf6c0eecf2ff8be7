/*
 * Gives each engine test its own store, log capture and virtual clock, and turns a session's
 * signals into time-stamped lines that tests can search. SetUp redirects QSettings before the
 * settings are loaded, and makeGame then builds games on that store, stamping recorded lines from
 * the installed clock. Saves pass through a shared writer, so TearDown drains it before the
 * fixture's folder is removed. SessionTest builds on this to restore a game from a saved object
 * and play it through a driver.
 */
#include "engine_test_support.h"

#include "test_app.h"

namespace dravel::test {

namespace {
// Initialised for its side effect, which sets up the application environment; the pointer itself
// is not read.
[[maybe_unused]] ::testing::Environment* const qtApp = addQtAppEnvironment<QCoreApplication>("engine_tests");
} // namespace

// Runs while the fixture is being constructed, to initialise dir, so it cannot rely on anything
// SetUp prepares.
QString EngineTest::tempTemplate() { return ramTempTemplate(QStringLiteral("dravel-engine-test")); }

void EngineTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // Has to precede load(), which would otherwise read the store at the previous path.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    logs = std::make_unique<LogCapture>();
    // The settings object is shared by all tests in the process, so loading again also drops
    // values set by an earlier test.
    GameSettings::instance().load(); // an empty store: every default
    clock = std::make_unique<morvane::ScopedVirtualClock>();
}

void EngineTest::TearDown() {
    SaveWriter::instance().flush(); // into this test's store, before its folder goes
    clock.reset();
    logs.reset();
}

std::unique_ptr<LocalGame> EngineTest::makeGame(AiDifficulty difficulty, bool resume,
                                                std::uint64_t seed, SessionRecorder* recorder) {
    LocalGame::Options options;
    options.difficulty = difficulty;
    options.resume = resume;
    options.seed = seed;
    auto game = std::make_unique<LocalGame>(options);
    // Attached before load() because a signal sent during loading reaches only handlers that are
    // already connected.
    if (recorder) recorder->attach(*game, clock->clock());
    game->load();
    return game;
}

void SessionRecorder::attach(GameSession& session, const morvane::Clock& clock) {
    // The handlers keep copies of this lambda, which points at the recorder and the clock, so both
    // must outlive the session's last signal.
    const auto note = [this, &clock](const std::string& line) {
        lines.push_back("@" + std::to_string(clock.nowMs()) + " " + line);
    };
    QObject::connect(&session, &GameSession::dealt, [this, note] {
        ++dealt;
        note("dealt");
    });
    QObject::connect(&session, &GameSession::cardPlayed, [note](CardId c, int seat, bool human) {
        note("played " + c.key() + " by " + std::to_string(seat) + (human ? " (human)" : ""));
    });
    QObject::connect(&session, &GameSession::cardRefused,
                     [note](CardId c) { note("refused " + c.key()); });
    QObject::connect(&session, &GameSession::trickTaken, [note](int winner, const CardList& trick) {
        note("taken by " + std::to_string(winner) + " (" + std::to_string(trick.size()) + ")");
    });
    QObject::connect(&session, &GameSession::boardCleared, [this, note] {
        ++boardCleared;
        note("cleared");
    });
    QObject::connect(&session, &GameSession::activeSeatChanged, [this, note](int seat) {
        activeSeat = seat;
        note("turn " + std::to_string(seat));
    });
    QObject::connect(&session, &GameSession::roundEnded, [this, note](const GameSummary& s) {
        roundStats.push_back(s);
        note("round stats");
    });
    QObject::connect(&session, &GameSession::gameOver, [this, note](const GameSummary& s) {
        gameOvers.push_back(s);
        note("game over");
    });
    QObject::connect(&session, &GameSession::tutorialShown, [this, note](int round) {
        tutorials.push_back(round);
        note("tutorial " + std::to_string(round));
    });
}

std::vector<std::string> SessionRecorder::of(const std::string& what) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        // The first space ends the stamp. In "@350 played 14_2 by 2" it is at index 4, so the
        // comparison starts at index 5.
        const std::size_t space = line.find(' ');
        if (line.compare(space + 1, what.size(), what) == 0) out.push_back(line);
    }
    return out;
}

qint64 SessionRecorder::lastAt(const std::string& what) const {
    const std::vector<std::string> found = of(what);
    if (found.empty()) return -1;
    // For "@700 taken by 3" this skips the "@" and takes 4 - 1 = 3 characters, giving 700.
    return std::stoll(found.back().substr(1, found.back().find(' ') - 1));
}

GameCard firstLegal(const CardList& legal) { return legal.front(); }

void SessionTest::SetUp() {
    EngineTest::SetUp();
    // Follows the base SetUp, whose load() would put the default back.
    GameSettings::instance().setTutorialMode(false);
}

std::unique_ptr<LocalGame> SessionTest::resume(const nlohmann::ordered_json& saved) {
    // No flush is needed before loading: a read of the saved game sees the text as soon as it is
    // handed over.
    Storage::saveGameState(saved);
    return makeGame(AiDifficulty::normal, true, 9, &recorder);
}

HeadlessDriver SessionTest::driver(LocalGame& game, HeadlessDriver::HumanChooser choose) {
    // Shares the clock that stamps the recorder's lines, so driven play and recorded times agree.
    return HeadlessDriver(game, clock->clock(), std::move(choose));
}

} // namespace dravel::test
