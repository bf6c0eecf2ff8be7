#pragma once
// The table's three sound effects and two haptic pulses. Every effect is fire-and-forget: the
// settings `soundOn`, `soundVolume` and `hapticsOn` are read at the moment of each effect, a failure is written
// to the debug log as one line and play goes on. A machine without an audio device is normal.
//
// Sounds play from pools of media players made at start-up (`preload`): `move` 2 players at once
// and at most 4, `shuffle` 1 and 2, `alert` 1 and 3. An effect whose pool could not be made is
// played on a new player each time instead. Haptics go to a platform hook; a desktop has none,
// so by default they do nothing.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QMediaPlayer;

namespace dravel {

enum class HapticKind { selection, error };

class Haptics {
public:
    using Backend = std::function<void(HapticKind)>;
    static void selection();
    static void error();
    // The platform's haptics (none on a desktop). An exception thrown by it is ignored.
    static void setBackend(Backend backend);
};

// Players for one sound file, reused when free.
class SoundPool : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when the file cannot be read.
    SoundPool(const QString& path, int initialPlayers, int maxPlayers, QObject* parent = nullptr);
    ~SoundPool() override;
    // Starts one playback: a free player, else a new one while fewer than the maximum exist,
    // else the one that started first begins again.
    void start();
    int playerCount() const { return static_cast<int>(_players.size()); }
    int maxPlayers() const { return _max; }

private:
    QMediaPlayer* _makePlayer();

    QString _path;
    int _max;
    std::vector<QMediaPlayer*> _players; // owned through QObject parenting
    std::vector<qint64> _startedAt;
    qint64 _starts = 0;
};

class GameAudio : public QObject {
    Q_OBJECT
public:
    enum class Effect { move, shuffle, alert };
    static constexpr int kEffects = 3;

    // The program's audio (process-wide, never released).
    static GameAudio& instance();
    GameAudio();
    ~GameAudio() override;

    // Creates the three pools once. A failure is logged as "Failed to preload audio: ...";
    // the pools already made stay in use.
    void preload();
    bool preloaded() const { return _preloaded; }
    bool hasPool(Effect effect) const { return _pools[index(effect)] != nullptr; }
    const SoundPool* pool(Effect effect) const { return _pools[index(effect)]; }

    void move() { _play(Effect::move); }
    void shuffle() { _play(Effect::shuffle); }
    void alert() { _play(Effect::alert); }
    void hapticSelection();
    void hapticError();

    // What was attempted (every sound that passed the setting), for diagnostics and tests.
    int pooledPlays() const { return _pooledPlays; }
    int oneShotPlays() const { return _oneShotPlays; }

    static QString fileName(Effect effect);
    // The output volume (0..1, linear) for the volume setting in percent: the setting is heard
    // as a loudness, so half of it sounds half as loud.
    static float outputVolume(int percent);
    // Turns the sound setting over (the key M, the table's speaker).
    static void toggleSound();
    static std::size_t index(Effect effect) { return static_cast<std::size_t>(effect); }

private:
    void _play(Effect effect);
    void _playOnce(const QString& file);

    std::array<SoundPool*, kEffects> _pools{};
    bool _preloaded = false;
    bool _saidNoDevice = false; // "no audio output device" has been logged
    int _pooledPlays = 0;
    int _oneShotPlays = 0;
};

} // namespace dravel
