#pragma once
// A scripted online player: it follows the server's messages for one seat and answers with the
// first legal card whenever the seat is to play, and with "ready" after every round. It keeps
// its own hand and the trick in progress from the messages alone, as a real client must, and
// checks legality with the core rule. Used by the load generator and the server tests.

#include "dravel/protocol/messages.h"
#include "dravel/rules.h"

#include <optional>
#include <string>
#include <vector>

namespace dravel::loadgen {

class ScriptedPlayer {
public:
    // The answer to `message`, if it calls for one.
    std::optional<protocol::ClientMessage> onMessage(const protocol::ServerMessage& message) {
        using namespace protocol;
        if (const auto* t = message.get<SessionTokenMsg>()) {
            seat = t->seat;
            token = t->token;
        } else if (const auto* r = message.get<RoomStateMsg>()) {
            seat = r->yourSeat;
            code = r->code;
        } else if (const auto* d = message.get<DealHandMsg>()) {
            round = d->round;
            awaitingReady = false;
            turn = 0;
            hand.clear();
            for (const CardDto& c : d->hand) hand.push_back(card(c, seat));
            table.clear();
            for (const PlayedCardDto& p : d->table) putOnTable(p.card, p.seat);
        } else if (const auto* p = message.get<CardPlayedMsg>()) {
            putOnTable(p->card, p->seat);
            if (p->seat == seat)
                std::erase_if(hand, [&](const GameCard& c) { return c.sameCard(p->card.num, p->card.type); });
            if (p->seat == turn) turn = 0;
        } else if (message.is<TrickResolvedMsg>()) {
            table.clear();
        } else if (const auto* e = message.get<RoundEndedMsg>()) {
            turn = 0;
            awaitingReady = e->round < 14;
            if (awaitingReady && sendsReady) return ClientMessage(ReadyForNextRound{});
        } else if (const auto* changed = message.get<TurnChangedMsg>()) {
            turn = changed->seat;
            if (myTurn()) return pendingAnswer();
        } else if (message.is<GameOverMsg>()) {
            gameOver = true;
        }
        return std::nullopt;
    }

    bool myTurn() const { return turn == seat && seat != 0 && !hand.empty(); }
    // What this seat owes the server now: its card on its turn, or "ready" after a round.
    std::optional<protocol::ClientMessage> pendingAnswer() const {
        if (myTurn())
            if (const auto c = choose()) return protocol::ClientMessage(protocol::PlayCard{c->num, c->type});
        if (awaitingReady) return protocol::ClientMessage(protocol::ReadyForNextRound{});
        return std::nullopt;
    }

    // The card this seat plays now: the first legal one by the core rule.
    std::optional<GameCard> choose() const {
        const CardList legal = DravelRules::legalCards(hand, round, DravelRules::ledSuit(table));
        if (legal.empty()) return std::nullopt;
        return legal.front();
    }

    int seat = 0;
    int round = 1;
    std::string code;
    std::string token;
    std::vector<GameCard> hand;
    std::vector<GameCard> table; // the trick in progress, `order` 1.. in playing order
    int turn = 0;               // seat of the last turnChanged, until its card is played
    bool awaitingReady = false; // a round ended and the next deal has not come
    bool sendsReady = true;     // answer a round's end with "ready" at once
    bool gameOver = false;

private:
    static GameCard card(const protocol::CardDto& c, int holder) {
        GameCard g;
        g.num = c.num;
        g.type = c.type;
        g.player = holder;
        g.owner = holder;
        return g;
    }
    void putOnTable(const protocol::CardDto& c, int owner) {
        GameCard g = card(c, owner);
        g.player = kOnTable;
        g.order = static_cast<int>(table.size()) + 1;
        table.push_back(g);
    }
};

} // namespace dravel::loadgen
