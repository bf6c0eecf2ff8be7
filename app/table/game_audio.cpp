/*
 * Turns each requested effect into sound by one of two routes: _play() checks the settings, then
 * uses the effect's SoundPool if preload() made one, or else has _playOnce() build a throwaway
 * player. Both routes check the file with unplayable() and create players in newPlayer(), and
 * their failures go to the log instead of the caller. Calling preload() first is not required, but
 * without it each sound pays for a new player. Haptic pulses go separately through fire() to one
 * process-wide backend.
 */
#include "table/game_audio.h"

#include "table/table_log.h"

#include "art/asset_resolver.h"
#include "engine/game_settings.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudio>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaPlayer>

#include <algorithm>
#include <stdexcept>

namespace dravel {

namespace {

// Created on first use and empty until setBackend() is called, so it can be set at any point of
// start-up.
Haptics::Backend& hapticBackend() {
    static Haptics::Backend backend; // a desktop has no haptics
    return backend;
}

void fire(HapticKind kind) {
    const Haptics::Backend& backend = hapticBackend();
    // Calling an empty std::function would throw, so a missing backend is sorted out first.
    if (!backend) return;
    try {
        backend(kind);
    } catch (...) {
        // A pulse that fails is simply not felt.
    }
}

QString audioPath(const QString& file) {
    return AssetResolver::path(QStringLiteral("audio/") + file);
}

// Recognised by comparing text: preload() gets it back out of an exception and _playOnce() out of
// unplayable(), so it has to travel unchanged.
const QString kNoDevice = QStringLiteral("no audio output device");

// Why a sound file cannot be played, or empty when it can be tried.
QString unplayable(const QString& path) {
    const QFileInfo info(path);
    // The file is checked before the device, so a missing file is reported as such even on a
    // machine without sound.
    if (!info.isFile() || !info.isReadable()) return QStringLiteral("cannot read ") + path;
    if (QMediaDevices::audioOutputs().isEmpty()) return kNoDevice;
    return {};
}

QMediaPlayer* newPlayer(const QString& path, QObject* parent) {
    auto* player = new QMediaPlayer(parent);
    // The output is a child of the player, so deleting the player frees both.
    auto* output = new QAudioOutput(player);
    output->setVolume(GameAudio::outputVolume(GameSettings::instance().soundVolume()));
    player->setAudioOutput(output);
    player->setSource(QUrl::fromLocalFile(path));
    return player;
}

} // namespace

// ---- Haptics -----------------------------------------------------------------------------------

void Haptics::selection() { fire(HapticKind::selection); }
void Haptics::error() { fire(HapticKind::error); }
// An empty function turns the pulses off again.
void Haptics::setBackend(Backend backend) { hapticBackend() = std::move(backend); }

// ---- SoundPool ---------------------------------------------------------------------------------

SoundPool::SoundPool(const QString& path, int initialPlayers, int maxPlayers, QObject* parent)
    : QObject(parent), _path(path), _max(std::max(maxPlayers, 1)) {
    // Thrown before any player exists, for a missing device as well as an unreadable file.
    if (const QString why = unplayable(path); !why.isEmpty()) throw std::runtime_error(why.toStdString());
    // The maximum is at least 1, so start() can always find or make a player, even when none is
    // made here.
    for (int i = 0; i < std::min(initialPlayers, _max); ++i) _makePlayer();
}

SoundPool::~SoundPool() = default;

QMediaPlayer* SoundPool::_makePlayer() {
    QMediaPlayer* player = newPlayer(_path, this);
    connect(player, &QMediaPlayer::errorOccurred, this,
            [](QMediaPlayer::Error, const QString& message) {
                logFailure(tableLog(), "play pooled sound", message);
            });
    _players.push_back(player);
    // Kept in step with _players, index by index; -1 marks a player that has not been started, as
    // real starts count from 1.
    _startedAt.push_back(-1);
    return player;
}

void SoundPool::start() {
    // The size stands for "no free player". It is also the index a new player gets: with two
    // players busy, chosen is 2, and _makePlayer() appends the third at index 2.
    std::size_t chosen = _players.size();
    for (std::size_t i = 0; i < _players.size(); ++i)
        if (_players[i]->playbackState() != QMediaPlayer::PlayingState) {
            chosen = i;
            break;
        }
    if (chosen == _players.size()) {
        if (playerCount() < _max) {
            _makePlayer();
        } else {
            // All players are busy and the pool is full, so the oldest start gives way: with start
            // numbers 7, 5, 6 and 8, the player at index 1 is taken.
            chosen = static_cast<std::size_t>(
                std::min_element(_startedAt.begin(), _startedAt.end()) - _startedAt.begin());
        }
    }
    QMediaPlayer* player = _players[chosen];
    // A running count instead of a time, so two starts can never tie.
    _startedAt[chosen] = ++_starts;
    // The setting may have changed since this player was made or last used.
    if (QAudioOutput* output = player->audioOutput())
        output->setVolume(GameAudio::outputVolume(GameSettings::instance().soundVolume()));
    // A player taken over in mid-sound would just carry on with play() alone, so it is rewound
    // first.
    player->setPosition(0);
    player->play();
}

// ---- GameAudio ---------------------------------------------------------------------------------

GameAudio& GameAudio::instance() {
    static GameAudio* audio = new GameAudio; // made once, never released
    return *audio;
}

GameAudio::GameAudio() = default;
GameAudio::~GameAudio() = default;

QString GameAudio::fileName(Effect effect) {
    switch (effect) {
    case Effect::move: return QStringLiteral("move.mp3");
    case Effect::shuffle: return QStringLiteral("shuffle.mp3");
    case Effect::alert: return QStringLiteral("alert.mp3");
    }
    return {};
}

void GameAudio::preload() {
    if (_preloaded) return;
    struct PoolSize {
        Effect effect;
        int initial, max;
    };
    static constexpr PoolSize kSizes[] = {{Effect::move, 2, 4}, {Effect::shuffle, 1, 2}, {Effect::alert, 1, 3}};
    try {
        for (const PoolSize& size : kSizes) {
            // Lets a later call pick up after a failure: if shuffle fails, move keeps its pool,
            // alert is not reached, and the next preload() goes on from shuffle.
            if (_pools[index(size.effect)]) continue;
            _pools[index(size.effect)] =
                new SoundPool(audioPath(fileName(size.effect)), size.initial, size.max, this);
        }
        _preloaded = true;
    } catch (const std::exception& e) {
        logFailure(tableLog(), "preload audio", e.what());
        // The missing device has just been logged, so _playOnce() need not say it again.
        _saidNoDevice = QString::fromUtf8(e.what()) == kNoDevice;
    }
}

float GameAudio::outputVolume(int percent) {
    // Out-of-range settings are clamped, so 150 gives full volume and -5 silence. On the
    // logarithmic scale 50 percent comes out at about 0.15 linear, not 0.5.
    const float level = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
    return QAudio::convertVolume(level, QAudio::LogarithmicVolumeScale, QAudio::LinearVolumeScale);
}

void GameAudio::toggleSound() {
    GameSettings& settings = GameSettings::instance();
    settings.setSoundOn(!settings.soundOn());
}

void GameAudio::_play(Effect effect) {
    const GameSettings& settings = GameSettings::instance();
    // Volume zero counts as sound off, so no player is started and neither counter moves.
    if (!settings.soundOn() || settings.soundVolume() == 0) return;
    if (SoundPool* pool = _pools[index(effect)]) {
        ++_pooledPlays;
        try {
            pool->start();
        } catch (const std::exception& e) {
            logFailure(tableLog(), "play pooled sound", e.what());
        }
        // A pool that fails to start is not followed by a one-shot attempt.
        return;
    }
    _playOnce(fileName(effect));
}

void GameAudio::_playOnce(const QString& file) {
    // Counts attempts, including those given up below.
    ++_oneShotPlays;
    const QString path = audioPath(file);
    if (const QString why = unplayable(path); !why.isEmpty()) {
        // A machine without sound hears nothing at every card; saying so once is enough.
        const bool noDevice = why == kNoDevice;
        // An unreadable file is logged at each attempt, a missing device just once.
        if (!noDevice || !_saidNoDevice) logFailure(tableLog(), QStringLiteral("play ") + file, why);
        _saidNoDevice = _saidNoDevice || noDevice;
        return;
    }
    QMediaPlayer* player = newPlayer(path, this);
    connect(player, &QMediaPlayer::errorOccurred, this,
            [player, file](QMediaPlayer::Error, const QString& message) {
                logFailure(tableLog(), QStringLiteral("play ") + file, message);
                // Deleting the player directly would destroy it while it is still sending this
                // signal, so deletion waits for the event loop.
                player->deleteLater();
            });
    connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus s) {
        // Frees the player when the sound ends. Bad media may reach both handlers; a second
        // deleteLater() changes nothing.
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) player->deleteLater();
    });
    player->play();
}

void GameAudio::hapticSelection() {
    // The setting is tested here and not in Haptics, so calling Haptics directly bypasses it.
    if (GameSettings::instance().hapticsOn()) Haptics::selection();
}

void GameAudio::hapticError() {
    if (GameSettings::instance().hapticsOn()) Haptics::error();
}

} // namespace dravel
