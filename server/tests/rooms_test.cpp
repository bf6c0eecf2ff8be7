// Rooms, seats and hostile input against the real server over wss: every case answers with its
// exact error code and leaves the room as it was.

#include "server_harness.h"

namespace dravel::server::testing {
namespace {

// A human whose connection dropped still counts, because `connected` is not looked at. In a new
// room seats 2 to 4 are open, so the result is 1.
int humans(const RoomStateMsg& r) {
    int n = 0;
    for (const SeatDto& s : r.seats) n += !s.isAi && !s.isOpen;
    return n;
}

// Both helpers look at what the clients already hold and take no message, so a test can call them
// between two `next()` calls without losing anything.
class RoomsTest : public ServerTest {
protected:
    // The last roomState a client received.
    static RoomStateMsg latestRoom(TestClient& c) {
        // Walks the log from its newest end and ignores the read position of `next()`, so states
        // that `next()` has already taken or passed over are found too. With no room state in the
        // log the result is an empty message.
        for (auto it = c.log().rbegin(); it != c.log().rend(); ++it)
            if (const auto* r = it->get<RoomStateMsg>()) return *r;
        return {};
    }
    // Goes by the seat number each client's scripted player holds. A seat that no listed client
    // holds, such as a computer's, gives null.
    TestClient* clientOfSeat(const std::vector<TestClient*>& clients, int seat) {
        for (TestClient* c : clients)
            if (c->player.seat == seat) return c;
        return nullptr;
    }
};

TEST_F(RoomsTest, CreateJoinFullAndNotFound) {
    startServer();
    TestClient& host = connect();
    host.send(CreateRoom{"Host", AiDifficulty::hard});
    // `next()` moves past every message in front of the one it finds, so the token has to be taken
    // before the room state that follows it; the other way round it would be skipped.
    const SessionTokenMsg token = host.next<SessionTokenMsg>();
    EXPECT_EQ(token.seat, 1);
    EXPECT_GE(token.token.size(), 43u);
    const RoomStateMsg created = host.next<RoomStateMsg>();
    EXPECT_EQ(created.code.size(), 5u);
    EXPECT_EQ(created.hostSeat, 1);
    EXPECT_EQ(created.yourSeat, 1);
    EXPECT_FALSE(created.started);
    ASSERT_EQ(created.seats.size(), 4u);
    EXPECT_EQ(created.seats[0], (SeatDto{1, "Host", false, true, false}));
    EXPECT_EQ(created.seats[3], (SeatDto{4, "Open", false, false, true}));

    // Codes are matched in upper case, spaces ignored.
    std::string lower = created.code;
    // The inner cast is needed because `std::tolower` is undefined for negative values, which a
    // plain `char` may have.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    TestClient& guest = connect();
    guest.send(JoinRoom{" " + lower + " ", "Guest\n\u202Eevil"});
    EXPECT_EQ(guest.next<SessionTokenMsg>().seat, 2);
    const RoomStateMsg joined = guest.next<RoomStateMsg>();
    EXPECT_EQ(joined.yourSeat, 2);
    EXPECT_EQ(joined.hostSeat, 1);
    EXPECT_EQ(joined.seats[1].name, "Guestevil"); // control and override characters removed
    // The host has already taken the state of its own creation, so this is the one sent when the
    // guest sat down.
    EXPECT_EQ(humans(host.next<RoomStateMsg>()), 2);

    TestClient& lost = connect();
    lost.send(JoinRoom{"ZZZZZ", "Nobody"});
    EXPECT_EQ(lost.nextError().code, "room_not_found");

    // Takes seats 3 and 4. Waiting for each room state makes sure that the seat is filled before
    // the next client tries.
    for (int i = 0; i < 2; ++i) {
        TestClient& c = connect();
        c.send(JoinRoom{created.code, "Filler"});
        c.next<RoomStateMsg>();
    }
    // A full room answers as an unknown code does: a stranger cannot tell live codes apart.
    TestClient& late = connect();
    late.send(JoinRoom{created.code, "Late"});
    const ErrorMsg full = late.nextError();
    // The same request as before, sent again so that the whole error can be compared with the full
    // room's, text included and not just the code.
    lost.send(JoinRoom{"ZZZZZ", "Nobody"});
    EXPECT_EQ(full, lost.nextError());
    EXPECT_EQ(full.code, "room_not_found");
    // Each call copies the room anew on its own thread, so `r()` has to be called again to see a
    // change. An earlier result stays as it was.
    const auto r = [&, c = created.code] { return serverRoom(c); };
    ASSERT_NE(r(), nullptr);
    EXPECT_EQ(r()->phase(), Room::Phase::lobby);
    EXPECT_FALSE(r()->hasOpenSeat());
    // The refused client is free to do something else.
    late.send(CreateRoom{"Late", AiDifficulty::easy});
    EXPECT_EQ(late.next<RoomStateMsg>().yourSeat, 1);
    // The full room and the one the refused client has just created.
    EXPECT_EQ(_server->roomCount(), 2);
}

TEST_F(RoomsTest, OnlyTheHostStartsAndEmptySeatsGetComputerPlayers) {
    startServer();
    auto clients = room(2, AiDifficulty::easy);
    const std::string code = latestRoom(*clients[0]).code;
    clients[1]->send(StartGame{});
    EXPECT_EQ(clients[1]->nextError().code, "not_host");
    EXPECT_EQ(serverRoom(code)->phase(), Room::Phase::lobby);

    TestClient& stranger = connect();
    // All three need a seat. They go over one connection, so this also shows that a refusal leaves
    // the connection usable.
    for (const ClientMessage& m : {ClientMessage(StartGame{}), ClientMessage(PlayCard{7, 1}),
                                   ClientMessage(ReadyForNextRound{})}) {
        stranger.send(m);
        EXPECT_EQ(stranger.nextError().code, "not_in_room");
    }

    clients[0]->send(StartGame{});
    for (TestClient* c : clients) {
        RoomStateMsg r;
        // The host still has the lobby state from the guest's arrival unread, so states are
        // skipped until one says the game has started. A wait that times out returns an empty
        // message, whose empty code ends the loop.
        do r = c->next<RoomStateMsg>();
        while (!r.started && !r.code.empty());
        // Filling seats 3 and 4 with computers must not raise the count of humans.
        EXPECT_EQ(humans(r), 2);
        EXPECT_TRUE(r.seats[2].isAi && r.seats[3].isAi);
        const DealHandMsg deal = c->next<DealHandMsg>();
        EXPECT_EQ(deal.round, 1);
        EXPECT_EQ(deal.hand.size(), 8u);
        EXPECT_EQ(deal.handCounts, (std::vector<int>{8, 8, 8, 8}));
        EXPECT_EQ(deal.deckCommitment.size(), 64u);
    }
    clients[0]->send(StartGame{});
    EXPECT_EQ(clients[0]->nextError().code, "already_started");
    clients[0]->send(CreateRoom{"Again", AiDifficulty::easy});
    EXPECT_EQ(clients[0]->nextError().code, "already_in_room");
}

TEST_F(RoomsTest, LeavingTheLobbyFreesTheSeatPassesTheHostAndRemovesAnEmptyRoom) {
    startServer();
    auto clients = room(3);
    const std::string code = latestRoom(*clients[0]).code;
    clients[0]->send(LeaveRoom{});
    RoomStateMsg r;
    // The state from the third player's arrival may still be unread, and it shows seat 1 taken;
    // the loop goes on to the one that shows it open.
    do r = clients[1]->next<RoomStateMsg>();
    while (!r.seats[0].isOpen && !r.code.empty());
    // The players left behind keep their seat numbers: the host's role moves to seat 2, and seat 1
    // is simply open again.
    EXPECT_EQ(r.hostSeat, 2);
    EXPECT_EQ(r.seats[0], (SeatDto{1, "Open", false, false, true}));
    EXPECT_EQ(humans(r), 2);

    clients[1]->send(LeaveRoom{});
    clients[2]->send(LeaveRoom{});
    // Sending only queues the two requests, and they travel on separate connections, so the test
    // waits until the room is gone before it tries the code.
    ASSERT_TRUE(pump([&] { return serverRoom(code) == nullptr; }));
    TestClient& c = connect();
    c.send(JoinRoom{code, "Late"});
    EXPECT_EQ(c.nextError().code, "room_not_found");
    // A leaver can play elsewhere on the same connection.
    clients[0]->send(QuickMatch{"Again", AiDifficulty::normal});
    // `room()` has already read past this client's first token, so the one found here must belong
    // to the new room.
    EXPECT_EQ(clients[0]->next<SessionTokenMsg>().seat, 1);
}

TEST_F(RoomsTest, LeavingAGameHandsTheSeatToAComputerPlayer) {
    startServer();
    auto clients = room(2);
    const std::string code = latestRoom(*clients[0]).code;
    // Switched on before the start so that the host answers even the first turn without help from
    // the test.
    clients[0]->autoplay(true);
    clients[0]->send(StartGame{});
    // Waiting for the deal makes sure that the player leaves a running game and not the lobby,
    // where the seat would become open instead.
    clients[1]->next<DealHandMsg>();
    clients[1]->send(LeaveRoom{});

    TestClient& host = *clients[0];
    const PlayerConnectionMsg change = host.next<PlayerConnectionMsg>();
    // The last flag tells that a computer has taken the seat for good. A player whose connection
    // merely drops is announced with that flag false, and can come back.
    EXPECT_EQ(change, (PlayerConnectionMsg{2, false, true}));
    RoomStateMsg r;
    do r = host.next<RoomStateMsg>();
    while (!r.seats[1].isAi && !r.code.empty());
    EXPECT_EQ(r.seats[1].name, "Computer 2");
    // The game goes on to its end with the computer in seat 2.
    ASSERT_TRUE(pump([&] { return host.player.gameOver; }));
    // The second client never sends a card in this test, so every card counted for seat 2 was
    // played by the server. The count must reach 42.
    int seatTwoCards = 0;
    for (const ServerMessage& m : host.log())
        if (const auto* p = m.get<CardPlayedMsg>()) seatTwoCards += p->seat == 2;
    EXPECT_GE(seatTwoCards, 14 * 3);
    // The leaver's old token no longer works.
    TestClient& back = connect();
    back.send(Rejoin{code, clients[1]->player.token});
    // This error, and not `room_not_found`, also shows that the room still exists after the game
    // is over.
    EXPECT_EQ(back.nextError().code, "invalid_token");
}

TEST_F(RoomsTest, QuickMatchSeatsTogetherStartsAfterTheWaitAndLetsANewcomerTakeOver) {
    ServerOptions o = defaultOptions();
    o.quickMatchWaitMs = 10000;
    startServer(o);
    TestClient& a = connect();
    a.send(QuickMatch{"A", AiDifficulty::normal});
    EXPECT_EQ(a.next<SessionTokenMsg>().seat, 1);
    const RoomStateMsg first = a.next<RoomStateMsg>();
    EXPECT_FALSE(first.started);
    TestClient& b = connect();
    b.send(QuickMatch{"B", AiDifficulty::normal});
    const RoomStateMsg second = b.next<RoomStateMsg>();
    EXPECT_EQ(second.code, first.code);
    EXPECT_EQ(second.yourSeat, 2);
    TestClient& other = connect();
    other.send(QuickMatch{"C", AiDifficulty::easy}); // another difficulty: another room
    EXPECT_NE(other.next<RoomStateMsg>().code, first.code);

    // Virtual time stands still while the clients connect, so the whole wait is still ahead: at
    // 9999 ms the room must be a lobby, and the next millisecond makes the 10000.
    advance(9999);
    EXPECT_EQ(serverRoom(first.code)->phase(), Room::Phase::lobby);
    advance(1);
    const DealHandMsg deal = a.next<DealHandMsg>();
    EXPECT_EQ(deal.round, 1);
    // Waiting for the deal has moved past the started state, so it is looked up in the log and not
    // awaited.
    EXPECT_TRUE(latestRoom(a).started);

    // A newcomer in the first round takes over a computer seat and gets the table as it is.
    TestClient& c = connect();
    c.send(QuickMatch{"Newcomer", AiDifficulty::normal});
    const SessionTokenMsg token = c.next<SessionTokenMsg>();
    // Seats 1 and 2 belong to A and B, so 3 is the first seat held by a computer.
    EXPECT_EQ(token.seat, 3);
    const RoomStateMsg joined = c.next<RoomStateMsg>();
    EXPECT_TRUE(joined.started);
    EXPECT_EQ(joined.code, first.code);
    const DealHandMsg hand = c.next<DealHandMsg>();
    // Computers play without delay here and may have put down cards already, so the hand is
    // compared with the count for seat 3 (index 2) and not with 8.
    EXPECT_EQ(hand.hand.size(), static_cast<std::size_t>(hand.handCounts[2]));
    EXPECT_EQ(a.next<PlayerConnectionMsg>(), (PlayerConnectionMsg{3, true, false}));
}

// The clock is never moved, so the deal can only come from the fourth player filling the room, not
// from the quick match wait.
TEST_F(RoomsTest, FourQuickMatchPlayersStartAtOnce) {
    startServer();
    std::vector<TestClient*> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(&connect());
        clients.back()->send(QuickMatch{"P" + std::to_string(i), AiDifficulty::hard});
        clients.back()->next<RoomStateMsg>();
    }
    for (TestClient* c : clients) EXPECT_EQ(c->next<DealHandMsg>().handCounts, (std::vector<int>{8, 8, 8, 8}));
}

TEST_F(RoomsTest, IllegalCardsAndPlaysOutOfTurnChangeNothing) {
    startServer();
    auto clients = room(4);
    const std::string code = latestRoom(*clients[0]).code;
    clients[0]->send(StartGame{});
    for (TestClient* c : clients) c->next<DealHandMsg>();
    const auto r = [&, c = code] { return serverRoom(c); };
    bool sawIllegal = false;
    // A player may hold nothing but legal cards, above all when leading a trick. The game
    // therefore goes on with legal moves until someone holds an illegal one, for at most 12 moves.
    for (int move = 0; move < 12 && !sawIllegal; ++move) {
        const int mover = r()->game().player;
        TestClient* current = clientOfSeat(clients, mover);
        // The next seat round the table: 3 gives 4, and 4 gives 1.
        TestClient* other = clientOfSeat(clients, mover % 4 + 1);
        ASSERT_TRUE(current && other);
        pump([&] { return current->player.table.size() == r()->game().table().size(); });
        const auto before = r()->game().cards;

        // A card this player really holds, so that the turn is the only thing wrong with the
        // request.
        other->send(PlayCard{other->player.hand.front().num, other->player.hand.front().type});
        EXPECT_EQ(other->nextError().code, "not_your_turn");
        current->send(PlayCard{2, 9}); // no such card
        EXPECT_EQ(current->nextError().code, "illegal_move");
        const CardList legal = r()->game().legalCards(mover);
        for (const GameCard& c : r()->game().hand(mover)) {
            if (std::any_of(legal.begin(), legal.end(), [&](const GameCard& l) { return l.sameCard(c); }))
                continue;
            current->send(PlayCard{c.num, c.type});
            EXPECT_EQ(current->nextError().code, "illegal_move");
            sawIllegal = true;
            // Leaves only the inner loop: the checks that nothing changed and the legal move below
            // still run for this player.
            break;
        }
        EXPECT_EQ(r()->game().cards, before);
        EXPECT_EQ(r()->game().player, mover);
        current->send(PlayCard{legal.front().num, legal.front().type});
        // The next pass reads the player to move from the server, so the card must have been
        // accepted there first.
        ASSERT_TRUE(pump([&] { return r()->game().cards != before; }));
    }
    EXPECT_TRUE(sawIllegal);
}

TEST_F(RoomsTest, NextDealWaitsForEveryConnectedHumanOrTheTimeout) {
    ServerOptions o = defaultOptions();
    o.readyTimeoutMs = 45000;
    startServer(o);
    auto clients = room(2);
    const std::string code = latestRoom(*clients[0]).code;
    for (TestClient* c : clients) c->autoplay(true);
    // Autoplay would confirm each round by itself. With this off, the clients play their cards but
    // leave the confirming to the test.
    clients[0]->player.sendsReady = false;
    clients[1]->player.sendsReady = false;
    clients[0]->send(StartGame{});
    for (TestClient* c : clients) c->next<RoundEndedMsg>();
    const auto r = [&, c = code] { return serverRoom(c); };
    EXPECT_EQ(r()->phase(), Room::Phase::betweenRounds);

    clients[0]->send(ReadyForNextRound{});
    // A deal that must not come cannot be waited for, so the server is given time to handle the
    // confirmation before the phase is checked.
    settle();
    EXPECT_EQ(r()->phase(), Room::Phase::betweenRounds);
    clients[1]->send(ReadyForNextRound{});
    EXPECT_EQ(clients[0]->next<DealHandMsg>().round, 2);

    // Nobody confirms round 2: the timeout deals round 3.
    clients[0]->next<RoundEndedMsg>();
    // Both clients must have seen round 2 end before time moves, so that the 45000 ms run from
    // there: 44999 is too early and one more deals.
    clients[1]->next<RoundEndedMsg>();
    advance(44999);
    EXPECT_EQ(r()->phase(), Room::Phase::betweenRounds);
    advance(1);
    EXPECT_EQ(clients[1]->next<DealHandMsg>().round, 3);
}

TEST_F(RoomsTest, RejoinAfterADroppedConnectionMidTrickRestoresTheSeatAndTheTrick) {
    startServer();
    auto clients = room(4);
    const std::string code = latestRoom(*clients[0]).code;
    clients[0]->send(StartGame{});
    for (TestClient* c : clients) c->next<DealHandMsg>();
    const auto r = [&, c = code] { return serverRoom(c); };

    // Two cards of the first trick go down.
    const int leader = r()->game().player;
    TestClient* leaderClient = clientOfSeat(clients, leader);
    for (std::size_t k = 0; k < 2; ++k) {
        TestClient* c = clientOfSeat(clients, r()->game().player);
        // `choose()` goes by what this client has seen, so it must know the `k` cards already down
        // before it picks one.
        ASSERT_TRUE(pump([&] { return c->player.table.size() == k; }));
        const GameCard card = *c->player.choose();
        c->send(PlayCard{card.num, card.type});
        ASSERT_TRUE(pump([&] { return r()->game().table().size() == k + 1; }));
        EXPECT_TRUE(r()->game().table()[k].sameCard(card));
    }
    // The leader has to have seen both cards before it drops; the hand saved next is then the one
    // left after its own lead.
    ASSERT_TRUE(pump([&] { return leaderClient->player.table.size() == 2; }));
    const std::vector<GameCard> handBefore = leaderClient->player.hand;
    const std::string token = leaderClient->player.token;
    // Aborts the socket without a leave request, so the seat stays reserved for the token.
    leaderClient->drop();
    TestClient* watcher = clients[0] == leaderClient ? clients[1] : clients[0];
    EXPECT_EQ(watcher->next<PlayerConnectionMsg>(), (PlayerConnectionMsg{leader, false, false}));

    TestClient& wrong = connect();
    // Changes just the last character, to `A` or, where it is `A` already, to `B`. The token keeps
    // its length and is certain to differ.
    wrong.send(Rejoin{code, token.substr(0, token.size() - 1) + (token.back() == 'A' ? "B" : "A")});
    EXPECT_EQ(wrong.nextError().code, "invalid_token");
    wrong.send(Rejoin{"QQQQQ", token});
    EXPECT_EQ(wrong.nextError().code, "room_not_found");

    watcher->send(Rejoin{code, token}); // a seated connection cannot take a second seat
    EXPECT_EQ(watcher->nextError().code, "already_in_room");

    TestClient& back = connect();
    back.send(Rejoin{code, token});
    const RoomStateMsg state = back.next<RoomStateMsg>();
    EXPECT_EQ(state.yourSeat, leader);
    EXPECT_TRUE(state.started);
    const DealHandMsg deal = back.next<DealHandMsg>();
    EXPECT_EQ(deal.round, 1);
    EXPECT_EQ(deal.hand.size(), handBefore.size());
    ASSERT_EQ(deal.table.size(), 2u);
    const CardList table = r()->game().table();
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(deal.table[k], (PlayedCardDto{table[k].owner, {table[k].num, table[k].type}}));
    EXPECT_EQ(deal.table[0].seat, leader);
    // With two cards down it is the third player's turn, and the returning client is told so
    // without having to ask.
    EXPECT_EQ(back.next<TurnChangedMsg>().seat, r()->game().player);
    EXPECT_EQ(watcher->next<PlayerConnectionMsg>(), (PlayerConnectionMsg{leader, true, false}));
}

TEST_F(RoomsTest, AHumanWhoComesBackOnTheirTurnPlaysItThemselves) {
    ServerOptions o = defaultOptions();
    o.thinkMs = 1000;
    startServer(o);
    auto clients = room(4);
    const std::string code = latestRoom(*clients[0]).code;
    clients[0]->send(StartGame{});
    for (TestClient* c : clients) c->next<DealHandMsg>();
    const auto r = [&, c = code] { return serverRoom(c); };
    const int mover = r()->game().player;
    TestClient* away = clientOfSeat(clients, mover);
    const std::string token = away->player.token;
    away->drop();
    TestClient* other = clients[0] == away ? clients[1] : clients[0];
    EXPECT_EQ(other->next<PlayerConnectionMsg>(), (PlayerConnectionMsg{mover, false, false}));
    // A computer would move for the seat after its think time; the human is back before that.
    TestClient& back = connect();
    back.send(Rejoin{code, token});
    back.next<DealHandMsg>();
    // The returning human gets a long deadline for the turn, not the 1000 ms a computer would
    // think.
    EXPECT_GT(back.next<TurnChangedMsg>().deadlineMs, 25000);
    // Reaches the moment at which the computer's move would have come. If coming back did not call
    // it off, a card would now be on the table.
    advance(1000);
    EXPECT_EQ(r()->game().player, mover);
    EXPECT_EQ(r()->game().table().size(), 0u);
    const GameCard card = *back.player.choose();
    back.send(PlayCard{card.num, card.type});
    const CardPlayedMsg played = back.next<CardPlayedMsg>();
    EXPECT_EQ(played.seat, mover);
    EXPECT_EQ(played.card, (CardDto{card.num, card.type}));
}

TEST_F(RoomsTest, DeadlinesAndDroppedPlayersGetComputerMoves) {
    ServerOptions o = defaultOptions();
    o.turnDeadlineMs = 20000;
    startServer(o);
    auto clients = room(2);
    const std::string code = latestRoom(*clients[0]).code;
    clients[0]->send(StartGame{});
    const auto r = [&, c = code] { return serverRoom(c); };
    for (TestClient* c : clients) c->next<DealHandMsg>();
    // Play until it is seat 1's turn (the computers and seat 2 move for themselves).
    clients[1]->autoplay(true);
    TurnChangedMsg turn;
    // Seats count from 1, so a turn for seat 0 belongs to nobody and ends the loop.
    do turn = clients[0]->next<TurnChangedMsg>();
    while (turn.seat != 1 && turn.seat != 0);
    EXPECT_EQ(turn.deadlineMs, 20000);
    advance(19999);
    EXPECT_EQ(r()->game().player, 1);
    advance(1);
    // The read position is behind the announcement of seat 1's turn, so cards played earlier
    // cannot be mistaken for this one.
    const CardPlayedMsg timedOut = clients[0]->next<CardPlayedMsg>();
    EXPECT_EQ(timedOut.seat, 1);

    // Seat 2 drops: on its turns a computer plays at once, and the game goes on to its end.
    clients[1]->drop();
    clients[0]->autoplay(true);
    ASSERT_TRUE(pump([&] { return clients[0]->player.gameOver; }));
}

TEST_F(RoomsTest, AGameNoHumanActsInIsEndedAsStuck) {
    ServerOptions o = defaultOptions();
    o.turnDeadlineMs = 10000;
    o.stuckMs = 60000;
    startServer(o);
    auto clients = room(2);
    const std::string code = latestRoom(*clients[0]).code;
    clients[0]->send(StartGame{});
    for (TestClient* c : clients) c->next<DealHandMsg>();
    // Seven steps make 70000 ms, enough to pass the limit of 60000. Each step also runs out a
    // human's turn of 10000 ms, so computers may keep the cards moving; that must not count as a
    // human acting.
    for (int step = 0; step < 7 && serverRoom(code); ++step) advance(10000);
    for (TestClient* c : clients) EXPECT_EQ(c->nextError().code, "table_stuck");
    EXPECT_EQ(serverRoom(code), nullptr);

    // Everyone gone: the game holds, then is freed.
    auto again = room(1);
    const std::string code2 = latestRoom(*again[0]).code;
    const std::string token = again[0]->player.token;
    again[0]->send(StartGame{});
    again[0]->next<DealHandMsg>();
    // The two clients of the first game are still connected, so the drop is measured against this
    // count and not against zero.
    const int before = _server->connectionCount();
    again[0]->drop();
    // The server must have noticed the drop before time moves, or the 60000 ms for which the game
    // is held would start late.
    ASSERT_TRUE(pump([&] { return _server->connectionCount() == before - 1; }));
    advance(59999);
    ASSERT_NE(serverRoom(code2), nullptr);
    advance(1);
    EXPECT_EQ(serverRoom(code2), nullptr);
    TestClient& back = connect();
    back.send(Rejoin{code2, token});
    EXPECT_EQ(back.nextError().code, "room_not_found");
}

TEST_F(RoomsTest, GarbageAndOversizeFramesAreRefusedThenTheConnectionIsClosed) {
    startServer();
    auto clients = room(1);
    const std::string code = latestRoom(*clients[0]).code;
    TestClient& bad = connect();
    // Well-formed apart from its length, so the size is the only reason to refuse it.
    const QString big = QStringLiteral("{\"v\":1,\"type\":\"createRoom\",\"name\":\"") +
                        QString(5000, QLatin1Char('x')) + QStringLiteral("\",\"aiDifficulty\":\"easy\"}");
    struct Case {
        QString frame;
        std::string message;
    } cases[] = {
        {QStringLiteral("hello"), ""},
        {big, "frame too large"},
        {QStringLiteral("{\"v\":1,\"type\":\"ping\"}"), "unknown client message type: ping"},
        {QStringLiteral("{\"v\":1,\"type\":\"playCard\",\"cardNum\":\"7\",\"cardType\":1}"),
         "expected int at \"cardNum\""},
    };
    for (const Case& c : cases) {
        bad.sendRaw(c.frame);
        const ErrorMsg e = bad.nextError();
        EXPECT_EQ(e.code, "bad_request");
        // An empty text means that only the code is checked, as for the frame that is not JSON at
        // all.
        if (!c.message.empty()) {
            EXPECT_EQ(e.message, c.message);
        }
    }
    // Four refusals on one connection are still tolerated. The binary frame that follows is the
    // fifth: it gets its answer, and then the connection closes.
    EXPECT_FALSE(bad.closed());
    bad.sendBinary(QByteArray("\x01\x02", 2));
    EXPECT_EQ(bad.nextError().code, "bad_request");
    ASSERT_TRUE(pump([&] { return bad.closed(); }));
    // Nobody else noticed.
    EXPECT_NE(serverRoom(code), nullptr);
    clients[0]->send(StartGame{});
    EXPECT_EQ(clients[0]->next<DealHandMsg>().round, 1);
}

TEST_F(RoomsTest, FloodingIsRateLimitedThenClosed) {
    ServerOptions o = defaultOptions();
    o.messagesPerSecond = 5; // a burst of 15 while the clock stands still
    startServer(o);
    TestClient& c = connect();
    // Leaving without being in a room brings no error, so these 15 use up the burst silently and
    // the first error to arrive is the one for the sixteenth.
    for (int i = 0; i < 15; ++i) c.send(LeaveRoom{});
    c.send(LeaveRoom{});
    EXPECT_EQ(c.nextError().code, "rate_limited");
    advance(1000); // five more allowed
    // These requests do bring an error each, and `not_in_room` in place of `rate_limited` proves
    // that all five were let through.
    for (int i = 0; i < 5; ++i) c.send(StartGame{});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.nextError().code, "not_in_room");
    // The second's allowance is spent, so these four are over the limit again, and going on like
    // this costs the connection.
    for (int i = 0; i < 4; ++i) c.send(LeaveRoom{});
    ASSERT_TRUE(pump([&] { return c.closed(); }));
}

TEST_F(RoomsTest, ConnectionLimitsPerAddress) {
    ServerOptions o = defaultOptions();
    o.maxConnectionsPerAddress = 2;
    startServer(o);
    connect();
    connect();
    // Built by hand because `connect()` expects the connection to open, while this one has to end
    // up closed.
    _clients.push_back(std::make_unique<TestClient>(_time));
    TestClient& third = *_clients.back();
    third.open(serverUrl());
    ASSERT_TRUE(pump([&] { return third.closed(); }));
    EXPECT_EQ(_server->connectionCount(), 2);
}

} // namespace
} // namespace dravel::server::testing

namespace dravel::server::testing {
namespace {

// A peer that completes the WebSocket handshake, takes a seat, and then never reads again
// (so it never answers a ping): plain ws on loopback, spoken by hand over a TCP socket.
class SilentPeer {
public:
    bool open(quint16 port, SharedTime& clock) {
        _socket.connectToHost(QHostAddress::LocalHost, port);
        // The socket buffers what is written before the connection stands, so the request can be
        // queued right away.
        _socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n");
        QByteArray reply;
        // The reply may come in pieces, so it is gathered until the blank line that ends the HTTP
        // headers.
        pumpUntil(clock, [&] {
            reply += _socket.readAll();
            return reply.contains("\r\n\r\n");
        });
        return reply.startsWith("HTTP/1.1 101");
    }
    // One masked text frame (mask key 0, so the payload goes as it is).
    void send(const ClientMessage& m) {
        const std::string text = m.encode();
        QByteArray frame;
        // 0x81 marks a final frame that holds text.
        frame.append(char(0x81));
        // The high bit says the frame is masked, which the protocol demands of clients; the low
        // seven bits hold the length. A text of 40 bytes gives 0xA8. From 126 on the length would
        // need extra bytes, which are not written here.
        frame.append(char(0x80 | text.size())); // short frames only
        frame.append(QByteArray(4, '\0'));
        frame.append(text.data(), static_cast<qsizetype>(text.size()));
        _socket.write(frame);
    }

private:
    // A bare TCP socket knows nothing of WebSocket frames, so pings pile up unread and no pong
    // goes back.
    QTcpSocket _socket;
};

TEST_F(RoomsTest, APeerThatStopsAnsweringPingsIsDropped) {
    ServerOptions o = defaultOptions();
    // The peer speaks no TLS, so the server runs without a certificate here, and the host connects
    // to it the same way.
    o.insecureLoopback = true;
    o.certFile.clear();
    o.keyFile.clear();
    o.pingIntervalMs = 30000;
    startServer(o);
    auto clients = room(1);
    TestClient& host = *clients[0];
    const std::string code = latestRoom(host).code;
    SilentPeer ghost;
    ASSERT_TRUE(ghost.open(static_cast<quint16>(_server->port()), _time));
    ghost.send(JoinRoom{code, "Ghost"});
    RoomStateMsg r;
    do r = host.next<RoomStateMsg>();
    while (humans(r) < 2 && !r.code.empty());
    EXPECT_TRUE(r.seats[1].connected);

    advance(30000); // both pinged; the host answers
    advance(30000);
    // After 60 s the silent peer must still be seated; it is the third interval that ends its
    // connection.
    EXPECT_TRUE(latestRoom(host).seats[1].connected);
    advance(30000); // the ghost has been silent for 90 s
    ASSERT_TRUE(pump([&] { return !latestRoom(host).seats[1].connected; }));
    EXPECT_FALSE(host.closed());
    // Only the host is left: it was pinged just as often and stayed because it answered.
    EXPECT_EQ(_server->connectionCount(), 1);
}

} // namespace
} // namespace dravel::server::testing
