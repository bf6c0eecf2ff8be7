#pragma once
// The multiplayer page ("/multiplayer"). Online play arrives with the game client; until then the
// page says that no game server can be reached and leads back to the menu.

#include "pages/navigator.h"

namespace dravel {

class TopBar;

class MultiplayerPage : public Page {
    Q_OBJECT
public:
    explicit MultiplayerPage(QWidget* parent = nullptr);
    void rebuild() override;

private:
    TopBar* _bar = nullptr;
};

} // namespace dravel
