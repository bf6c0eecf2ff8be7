// The multiplayer page against the real dravel-server on loopback with real TLS: the form and
// its notices, the lobby as host and as guest, failures that say what failed and offer Retry,
// the start of a game and the server going away under it. Screenshots in English and Russian go
// to <build>/screenshots/.

#include "pages_test_support.h"

#include "online_test_support.h"

#include "engine/game_client.h"
#include "engine/network_session.h"
#include "pages/app.h"
#include "pages/game_page.h"
#include "pages/main_menu_page.h"
#include "table/table_controller.h"
#include "table/table_layout.h"
#include "engine/online_session.h"
#include "morvane/table_strings.h"
#include "pages/multiplayer_page.h"
#include "pages/routes.h"

#include <QtGui/QClipboard>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <QtCore/QElapsedTimer>
#include <QtCore/QLineF>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>

namespace pagestest {
namespace {

using namespace dravel;
using dravel::test::ServerProcess;
using dravel::test::TcpRelay;
using dravel::test::TestPki;
using dravel::test::useTestServer;

// What a table shows, as one line to compare: the round title, the lit badge, the trick in play
// order (each card with the seat it came from, face up or not, where it lies) and the hand left
// to right. Read with nothing moving.
std::string shownOn(const TableController& table) {
    const Deck& deck = table.deck();
    std::ostringstream out;
    out << "round " << deck.titleRound() << ", lit badge";
    for (int seat = 1; seat <= kSeats; ++seat)
        if (deck.badge(seat)->highlight().alpha() > 0) out << ' ' << seat;
    std::vector<Card*> trick = deck.getCardsTable();
    std::sort(trick.begin(), trick.end(), [&](Card* a, Card* b) { return deck.stateOf(a).order < deck.stateOf(b).order; });
    out << "; trick:";
    for (std::size_t j = 0; j < trick.size(); ++j) {
        const Card* c = trick[j];
        const QPointF slot = layout::tableSlot(static_cast<int>(j), deck.screenSize(), deck.scale());
        out << ' ' << c->id().key() << " from " << deck.stateOf(c).owner
            << (c->cardVisible() && !c->backVisible() ? " face up" : " hidden")
            << (QLineF(c->pos(), slot).length() < 0.5 ? " in its slot" : " off its slot");
    }
    out << "; hand:";
    for (const layout::HandSlot& place : deck.handLayout().places)
        out << ' ' << place.card.id().key() << '@' << std::lround(place.x);
    return out.str();
}

// The first legal card of the player's hand on the page's table.
std::optional<CardId> firstLegal(MultiplayerPage& page) {
    for (const GameCard& c : page.session()->cards())
        if (c.player == 1 && page.session()->isLegal(c.id())) return c.id();
    return std::nullopt;
}

class MultiplayerTest : public dravel::test::SharedServerTest<PagesTest> {
protected:
    void TearDown() override {
        pages.clear();
        windows.clear();
        SharedServerTest::TearDown();
        pump();
    }

    // A page in its own window, as the navigator would show it.
    MultiplayerPage& open(const QVariant& argument = {}) {
        windows.push_back(window(900, 700));
        auto* page = new MultiplayerPage(argument, windows.back().get());
        auto* layout = new QVBoxLayout(windows.back().get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        page->show();
        pages.emplace_back(page);
        pump();
        return *page;
    }
    bool until(const std::function<bool()>& done) { return dravel::test::pumpUntil(clock.clock(), done); }

    // The page's table has nothing left to show: no card moving, no message waiting its turn.
    static bool idle(MultiplayerPage& page) {
        return page.session() && !page.session()->busy() && !page.table()->needsFrames();
    }
    // Plays on for the pages: each plays its first legal card on its turn, except `waits`, which
    // leaves a trick it does not lead to think over; the round statistics are closed. Only the
    // tables' own time moves (flights and pauses, a frame at a time), so no turn's deadline on
    // the virtual clock runs out. Until `done`.
    bool playOn(std::vector<MultiplayerPage*> players, MultiplayerPage* waits, const std::function<bool()>& done) {
        return until([&] {
            for (MultiplayerPage* p : players) {
                NetworkSession& session = *p->session();
                if (p->table()->overlayShown(TableController::kRoundStats) && !session.waitingForRound())
                    p->table()->continueToNextRound();
                if (!idle(*p) || session.inputLocked() || session.activeSeat() != 1) continue;
                if (p == waits && !p->table()->deck().getCardsTable().empty()) continue;
                if (const auto card = firstLegal(*p)) session.play(*card);
            }
            if (done()) return true;
            if (std::any_of(players.begin(), players.end(), [](MultiplayerPage* p) { return !idle(*p); }))
                clock->advance(TableController::kFrameMs);
            return false;
        });
    }

    void shoot(QWidget* page, const char* name) {
        pump();
        snapshot(page->window(), QString::fromLatin1(name) + QLatin1Char('-') + S::defaultLocale().left(2));
    }

    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<QPointer<MultiplayerPage>> pages;
};

TEST_F(MultiplayerTest, CodeIsCheckedBeforeAnythingIsTriedAndSentTrimmedInUpperCase) {
    MultiplayerPage& page = open();
    page.setCode(QStringLiteral("   "));
    page.joinRoom();
    EXPECT_EQ(page.notice(), QStringLiteral("Enter a room code"));
    EXPECT_EQ(page.client().status(), ConnStatus::idle) << "no connection for an empty code";
    EXPECT_FALSE(page.busy());

    // Typed into the field: letters and digits only, upper case.
    QTest::keyClicks(page.codeField(), QStringLiteral(" ab-12 "));
    EXPECT_EQ(page.codeField()->text(), QStringLiteral("AB12"));

    page.setCode(QStringLiteral("  zz99 "));
    page.joinRoom();
    EXPECT_TRUE(page.busy());
    shoot(&page, "multiplayer-connecting");
    ASSERT_TRUE(until([&] { return !page.busy(); }));
    EXPECT_EQ(page.notice(), QStringLiteral("Room not found"));
    EXPECT_EQ(page.face(), MultiplayerPage::Face::form);
    EXPECT_FALSE(page.noticeOffersRetry());
    shoot(&page, "multiplayer-join-error");
}

TEST_F(MultiplayerTest, HostAndGuestInOneLobbyInBothLanguages) {
    for (const char* locale : {"en", "ru_RU"}) {
        SCOPED_TRACE(locale);
        useLanguage(locale);
        const S s = S::current();
        MultiplayerPage& host = open();
        host.setName(QStringLiteral("Ann"));
        host.chooseDifficulty(AiDifficulty::hard);
        shoot(&host, "multiplayer-form");
        host.createRoom();
        ASSERT_TRUE(until([&] { return host.face() == MultiplayerPage::Face::lobby; }));
        EXPECT_EQ(host.yourSeat(), host.hostSeat());
        EXPECT_NE(host.button(QStringLiteral("startGame")), nullptr);
        EXPECT_EQ(host.roomCode().size(), 5);

        MultiplayerPage& guest = open();
        guest.setName(QStringLiteral("  Bob "));
        guest.setCode(host.roomCode().toLower());
        guest.joinRoom();
        ASSERT_TRUE(until([&] { return guest.face() == MultiplayerPage::Face::lobby && host.seats().size() == 4 &&
                                       host.seatLabel(host.seats()[1]).startsWith(QStringLiteral("Bob")); }));
        EXPECT_EQ(guest.button(QStringLiteral("startGame")), nullptr) << "only the host starts";
        EXPECT_NE(guest.findChild<QWidget*>(QStringLiteral("waitingHost")), nullptr);
        EXPECT_EQ(guest.seatLabel(guest.seats()[1]), QStringLiteral("Bob") + s.mpYouSuffix());
        EXPECT_EQ(guest.seatLabel(guest.seats()[0]), QStringLiteral("Ann"));
        EXPECT_EQ(guest.seatLabel(guest.seats()[2]), s.mpSeatOpen());
        EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::mpDisplayName)), QStringLiteral("Bob"));
        EXPECT_EQ(Storage::getString(QString::fromLatin1(keys::mpAiDifficulty)), QStringLiteral("hard"));
        shoot(&host, "multiplayer-lobby-host");
        shoot(&guest, "multiplayer-lobby-guest");

        host.copyCode();
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  QStringLiteral("dravel --server %1 --join %2").arg(relay->url().toString(), host.roomCode()));
        EXPECT_EQ(host.notice(), s.mpInviteCopied());

        // The guest leaves: back to the form, and the host sees the seat open again.
        guest.leaveRoom();
        EXPECT_EQ(guest.face(), MultiplayerPage::Face::form);
        ASSERT_TRUE(until([&] { return host.seatLabel(host.seats()[1]) == s.mpSeatOpen(); }));
        pages.clear();
        windows.clear();
    }
}

TEST_F(MultiplayerTest, AFullRoomLeavesTheFormUsable) {
    MultiplayerPage& host = open();
    host.createRoom();
    ASSERT_TRUE(until([&] { return host.face() == MultiplayerPage::Face::lobby; }));
    std::vector<MultiplayerPage*> guests;
    for (int i = 0; i < 3; ++i) {
        MultiplayerPage& g = open();
        g.setCode(host.roomCode());
        g.joinRoom();
        ASSERT_TRUE(until([&] { return g.face() == MultiplayerPage::Face::lobby; }));
    }
    MultiplayerPage& late = open();
    late.setName(QStringLiteral("Late"));
    late.chooseDifficulty(AiDifficulty::easy);
    late.setCode(host.roomCode());
    late.joinRoom();
    ASSERT_TRUE(until([&] { return !late.notice().isEmpty(); }));
    // The server answers a full room as it answers an unknown code (strangers cannot find out
    // which codes are live), so the page shows "Room not found".
    EXPECT_EQ(late.notice(), QStringLiteral("Room not found"));
    EXPECT_FALSE(late.busy());
    EXPECT_EQ(late.face(), MultiplayerPage::Face::form);
    EXPECT_EQ(late.nameField()->text(), QStringLiteral("Late"));
    EXPECT_EQ(late.difficulty(), AiDifficulty::easy);
    // At once usable: a new room from the same connection.
    late.createRoom();
    ASSERT_TRUE(until([&] { return late.face() == MultiplayerPage::Face::lobby; }));
}

TEST_F(MultiplayerTest, FailuresSayWhatFailedAndRetryTriesAgain) {
    {
        relay->cut();
        MultiplayerPage& page = open();
        EXPECT_TRUE(page.notice().isEmpty()) << "nothing shown before anything was tried";
        page.createRoom();
        ASSERT_TRUE(until([&] { return !page.busy(); }));
        EXPECT_TRUE(page.notice().startsWith(QStringLiteral("Could not reach the server: "))) << page.notice().toStdString();
        EXPECT_TRUE(page.noticeOffersRetry());
        shoot(&page, "multiplayer-unreachable");
        ASSERT_TRUE(relay->restore());
        tap(page.findChild<QWidget*>(QStringLiteral("retry")));
        ASSERT_TRUE(until([&] { return page.face() == MultiplayerPage::Face::lobby; }));
    }
    {
        GameSettings::instance().setServerCaFile(TestPki::get().otherCaFile);
        MultiplayerPage& page = open();
        page.quickMatch();
        ASSERT_TRUE(until([&] { return !page.busy(); }));
        EXPECT_TRUE(page.notice().startsWith(QStringLiteral("The server's certificate was not accepted: ")))
            << page.notice().toStdString();
        EXPECT_TRUE(page.noticeOffersRetry());
        shoot(&page, "multiplayer-certificate");
    }
}

TEST_F(MultiplayerTest, StartingEntersTheGameAndALostServerShowsTheBannerAndLeaveEndsIt) {
    Storage::saveGameState(nlohmann::ordered_json::object({{"round", 3}}));
    ServerProcess own;
    ASSERT_TRUE(own.start()) << own.output().toStdString();
    useTestServer(own.url());
    MultiplayerPage& page = open();
    page.createRoom();
    ASSERT_TRUE(until([&] { return page.face() == MultiplayerPage::Face::lobby; }));
    page.startGame();
    ASSERT_TRUE(until([&] { return page.face() == MultiplayerPage::Face::table; }));
    EXPECT_TRUE(MultiplayerSession::active());
    EXPECT_FALSE(Storage::hasGameState()) << "an online game replaces the saved local one";
    ASSERT_TRUE(OnlineSessionStore::load().has_value());

    own.kill();
    ASSERT_TRUE(until([&] { return page.client().status() == ConnStatus::reconnecting; }));
    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("connectionBanner")), nullptr);
    shoot(&page, "multiplayer-connection-lost");
    // The server comes back without the room: the rejoin is refused and the page says so.
    ASSERT_TRUE(own.start(own.port()));
    clock->advance(GameClient::retryDelayMs(page.client().reconnectAttempts()));
    ASSERT_TRUE(until([&] { return page.face() == MultiplayerPage::Face::form; }));
    EXPECT_EQ(page.notice(), S::current().mpGameEnded());
    EXPECT_FALSE(MultiplayerSession::active());
    EXPECT_FALSE(OnlineSessionStore::load().has_value());
}

// One app player against three server computers, through the page and the networked table:
// the stall banner on a silent turn, the round statistics with "waiting", the game-over view.
TEST_F(MultiplayerTest, AWholeOnlineGameOnTheTableInBothLanguages) {
    for (const char* locale : {"en", "ru_RU"}) {
        SCOPED_TRACE(locale);
        useLanguage(locale);
        MultiplayerPage& page = open();
        page.setName(QStringLiteral("Ann"));
        page.createRoom();
        ASSERT_TRUE(until([&] { return page.face() == MultiplayerPage::Face::lobby; }));
        page.startGame();
        ASSERT_TRUE(until([&] { return page.session() != nullptr; }));
        NetworkSession& session = *page.session();
        bool stallShown = false, waitingShown = false;
        ASSERT_TRUE(until([&] {
            if (page.board()->gameOver()) return true;
            if (!session.inputLocked() && session.activeSeat() == 1) {
                if (!stallShown) {
                    // The server says nothing for the deadline and 15 s more (its own clock runs
                    // on; ours is virtual): the table has stalled.
                    clock->advance(30000 + NetworkSession::kStallGraceMs);
                    pump();
                    EXPECT_NE(page.findChild<QWidget*>(QStringLiteral("connectionBanner")), nullptr);
                    shoot(&page, "multiplayer-stalled");
                    stallShown = true;
                }
                for (const GameCard& c : session.cards())
                    if (c.player == 1 && session.isLegal(c.id())) {
                        session.play(c.id());
                        break;
                    }
            }
            if (page.table()->overlayShown(TableController::kRoundStats) && !session.waitingForRound()) {
                page.table()->continueToNextRound();
                if (!waitingShown) {
                    pump();
                    // One person at the table: the server deals at once, so this shows the
                    // table between rounds; the waiting panel itself is in the overlay shots.
                    shoot(&page, "multiplayer-next-round");
                    waitingShown = true;
                }
            }
            if (clock->pendingCount() > 0) clock->advanceToNext();
            return false;
        }));
        EXPECT_TRUE(stallShown);
        EXPECT_TRUE(waitingShown);
        EXPECT_TRUE(page.gameEnded());
        EXPECT_EQ(session.results().size(), 14u);
        EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("connectionBanner")), nullptr);
        clock->advance(2000);
        pump();
        shoot(&page, "multiplayer-game-over");
        pages.clear();
        windows.clear();
    }
}

TEST_F(MultiplayerTest, LeaveGameUnderTheBannerStopsEverything) {
    MultiplayerPage& page = open();
    page.createRoom();
    ASSERT_TRUE(until([&] { return page.face() == MultiplayerPage::Face::lobby; }));
    page.startGame();
    ASSERT_TRUE(until([&] { return page.face() == MultiplayerPage::Face::table; }));
    relay->cut();
    ASSERT_TRUE(until([&] { return page.findChild<QWidget*>(QStringLiteral("connectionBanner")) != nullptr; }));
    tap(page.findChild<QWidget*>(QStringLiteral("leaveGame")));
    EXPECT_EQ(page.client().status(), ConnStatus::idle);
    EXPECT_FALSE(MultiplayerSession::active());
    EXPECT_FALSE(OnlineSessionStore::load().has_value());
    relay->restore();
    clock->advance(30000);
    pump();
    EXPECT_EQ(page.client().status(), ConnStatus::idle) << "nothing reconnects after leaving";
}

// Two app players and two server computers, each player on a network of its own. Ann's network
// drops in the middle of a trick, once on her own turn and once on Bob's: her client reconnects
// and rejoins, her table shows the very trick it showed before, and play goes on.
TEST_F(MultiplayerTest, ADropMidTrickBringsBackTheSameTableAndPlayGoesOn) {
    // The server plays for a player who is away on their turn once its computers' think time has
    // passed; 2.5 s here, so the rejoin comes first.
    ServerProcess own;
    ASSERT_TRUE(own.start(0, {QStringLiteral("--think-ms"), QStringLiteral("2500")})) << own.output().toStdString();
    TcpRelay annNet(own.port()), bobNet(own.port());
    ASSERT_TRUE(annNet.listen() && bobNet.listen());
    useTestServer(annNet.url());
    MultiplayerPage& ann = open();
    ann.setName(QStringLiteral("Ann"));
    ann.createRoom();
    ASSERT_TRUE(until([&] { return ann.face() == MultiplayerPage::Face::lobby; }));
    useTestServer(bobNet.url());
    MultiplayerPage& bob = open();
    bob.setName(QStringLiteral("Bob"));
    bob.setCode(ann.roomCode());
    bob.joinRoom();
    ASSERT_TRUE(until([&] { return bob.face() == MultiplayerPage::Face::lobby; }));
    ann.startGame();
    ASSERT_TRUE(until([&] { return ann.session() && bob.session(); }));
    NetworkSession& annTable = *ann.session();
    const int bobOnAnn = annTable.tableSeat(bob.yourSeat());
    const int annOnBob = bob.session()->tableSeat(ann.yourSeat());
    int deals = 0;
    QObject::connect(&annTable, &GameSession::dealt, &annTable, [&deals] { ++deals; });

    struct Case {
        const char* name;
        MultiplayerPage* toMove; // whose turn the drop falls in
        MultiplayerPage* watcher; // the other player, whose screen shows the card played after it
        int seatOnWatcher;
    };
    for (const Case& c : {Case{"on her own turn", &ann, &bob, annOnBob}, Case{"on Bob's turn", &bob, &ann, bobOnAnn}}) {
        SCOPED_TRACE(c.name);
        const int moverOnAnn = c.toMove == &ann ? 1 : bobOnAnn;
        ASSERT_TRUE(playOn({&ann, &bob}, c.toMove, [&] {
            return idle(ann) && idle(bob) && annTable.activeSeat() == moverOnAnn &&
                   !c.toMove->session()->inputLocked() && !ann.table()->deck().getCardsTable().empty();
        }));
        const std::string before = shownOn(*ann.table());
        const bool annMayPlay = !annTable.inputLocked();
        const int dealsBefore = deals;

        annNet.cut();
        ASSERT_TRUE(until([&] { return ann.client().reconnectPending(); }));
        EXPECT_NE(ann.findChild<QWidget*>(QStringLiteral("connectionBanner")), nullptr);
        ASSERT_TRUE(annNet.restore());
        // The network is back: the first retry comes 500 ms after the drop.
        clock->advance(GameClient::kFirstRetryMs);
        QElapsedTimer wall;
        wall.start();
        ASSERT_TRUE(until([&] {
            if (!idle(ann)) clock->advance(TableController::kFrameMs);
            // The turn comes in its own message after the catch-up: wait for it too.
            return deals > dealsBefore && ann.client().status() == ConnStatus::connected && idle(ann) &&
                   annTable.inputLocked() == !annMayPlay;
        }));
        std::printf("rejoin %s: the table shown again %lld ms after the network returned "
                    "(%lld ms retry wait + %lld ms on the wire and on screen)\n",
                    c.name, static_cast<long long>(GameClient::kFirstRetryMs + wall.elapsed()),
                    static_cast<long long>(GameClient::kFirstRetryMs), static_cast<long long>(wall.elapsed()));
        EXPECT_EQ(shownOn(*ann.table()), before);
        EXPECT_EQ(annTable.inputLocked(), !annMayPlay);
        EXPECT_EQ(ann.findChild<QWidget*>(QStringLiteral("connectionBanner")), nullptr);
        EXPECT_EQ(ann.face(), MultiplayerPage::Face::table);

        // Play goes on: the player to move plays, the server takes the card, and the other's
        // screen shows it come from that seat. (The two clients hear of the card each on its own
        // socket, in either order.)
        const auto card = firstLegal(*c.toMove);
        ASSERT_TRUE(card);
        ASSERT_EQ(c.toMove->session()->play(*card), GameSession::PlayResult::played);
        ASSERT_TRUE(until([&] {
            if (!idle(*c.watcher)) clock->advance(TableController::kFrameMs);
            const Deck& deck = c.watcher->table()->deck();
            const GameCard shown = deck.stateOf(deck.card(*card));
            return (shown.player == kOnTable || shown.player == kTaken) && shown.owner == c.seatOnWatcher &&
                   !c.toMove->session()->pendingCard().has_value();
        })) << "the server took the card and the other screen shows it";
    }
    pages.clear();
    windows.clear();
}

// The server dies in the middle of a trick and comes back without its rooms. The table shows the
// banner; Leave game goes back to the main menu, nothing keeps trying the server, and Play online
// works again at once.
TEST_F(MultiplayerTest, AServerKilledMidGameLeaveGoesBackToTheMenuAndNothingIsStuck) {
    ServerProcess own;
    ASSERT_TRUE(own.start()) << own.output().toStdString();
    TcpRelay net(own.port()); // counts every attempt to reach the server
    ASSERT_TRUE(net.listen());
    useTestServer(net.url());
    windows.push_back(window(900, 700));
    auto* navigator = new Navigator(&App::_buildRoute, windows.back().get());
    auto* layout = new QVBoxLayout(windows.back().get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator);
    navigator->push(routes::menu);
    navigator->push(routes::multiplayer);
    advance(Navigator::kForwardMs);
    QPointer<MultiplayerPage> page = qobject_cast<MultiplayerPage*>(navigator->top());
    ASSERT_TRUE(page);
    page->createRoom();
    ASSERT_TRUE(until([&] { return page->face() == MultiplayerPage::Face::lobby; }));
    page->startGame();
    ASSERT_TRUE(until([&] { return page->session() != nullptr; }));
    ASSERT_TRUE(playOn({page.data()}, page.data(), [&] {
        return idle(*page) && !page->session()->inputLocked() && !page->table()->deck().getCardsTable().empty();
    }));

    own.kill();
    ASSERT_TRUE(until([&] { return page->client().status() == ConnStatus::reconnecting; }));
    QWidget* banner = page->findChild<QWidget*>(QStringLiteral("connectionBanner"));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(own.start(own.port())) << own.output().toStdString();
    tap(banner->findChild<QWidget*>(QStringLiteral("leaveGame")));
    advance(Navigator::kForwardMs + Navigator::kReverseMs);

    EXPECT_EQ(navigator->routeNames(), QStringList{routes::menu});
    EXPECT_TRUE(page.isNull()) << "the multiplayer page and its table are gone";
    auto* menu = qobject_cast<MainMenuPage*>(navigator->top());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menuState(), MenuState{}) << menu->menuState().toString().toStdString();
    EXPECT_FALSE(MultiplayerSession::active());
    EXPECT_FALSE(OnlineSessionStore::load().has_value());
    const int attempts = net.accepted();
    advance(3 * GameClient::kLongestRetryMs);
    EXPECT_EQ(net.accepted(), attempts) << "nothing tries the server after leaving";

    const QString playOnline = morvane::TableStrings::forLocale(S::defaultLocale()).playOnline;
    const QStringList labels = menu->entryLabels();
    ASSERT_TRUE(labels.contains(playOnline)) << labels.join(QStringLiteral(", ")).toStdString();
    tap(menu->entryButtons()[labels.indexOf(playOnline)]);
    advance(Navigator::kForwardMs);
    page = qobject_cast<MultiplayerPage*>(navigator->top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->face(), MultiplayerPage::Face::form);
    page->createRoom();
    ASSERT_TRUE(until([&] { return page->face() == MultiplayerPage::Face::lobby; }));
    page->leaveRoom();
}

} // namespace
} // namespace pagestest
