// Sound and haptics: the settings are read at each effect, a failed preload leaves one-shot
// playback, failures are logged with their texts, and the pools keep to their sizes.

#include "table_test_support.h"

#include "table/game_audio.h"

#include "art/asset_resolver.h"

#include <QtCore/QFile>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>

#include <stdexcept>

namespace dravel::test {
namespace {

using AudioTest = TableTest;
using Effect = GameAudio::Effect;

TEST_F(AudioTest, WithSoundOffNothingIsStarted) {
    GameSettings::instance().setSoundOn(false);
    GameAudio audio;
    audio.preload();
    audio.move();
    audio.shuffle();
    audio.alert();
    EXPECT_EQ(audio.pooledPlays(), 0);
    EXPECT_EQ(audio.oneShotPlays(), 0);
    EXPECT_EQ(logs->count(QStringLiteral("Failed to play")), 0);
}

TEST_F(AudioTest, AFailedPreloadLeavesOneShotPlayback) {
    QTemporaryDir assets;
    QFile marker(assets.filePath(QStringLiteral("deck.json")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    AssetResolver::setRoot(assets.path()); // an assets folder without audio/
    GameAudio audio;
    audio.preload();
    EXPECT_FALSE(audio.preloaded());
    EXPECT_FALSE(audio.hasPool(Effect::move));
    EXPECT_EQ(logs->count(QStringLiteral("Failed to preload audio: cannot read ")), 1);

    audio.move();
    audio.alert();
    EXPECT_EQ(audio.oneShotPlays(), 2);
    EXPECT_EQ(audio.pooledPlays(), 0);
    EXPECT_EQ(logs->count(QStringLiteral("Failed to play move.mp3: cannot read ")), 1);
    EXPECT_EQ(logs->count(QStringLiteral("Failed to play alert.mp3: ")), 1);
    AssetResolver::setRoot(QString());
}

TEST_F(AudioTest, PoolsKeepToTheirSizes) {
    if (QMediaDevices::audioOutputs().isEmpty()) {
        // No device: the preload fails in the way a player's machine without sound would.
        GameAudio audio;
        audio.preload();
        EXPECT_FALSE(audio.preloaded());
        EXPECT_EQ(logs->count(QStringLiteral("Failed to preload audio: no audio output device")), 1);
        // Said once, not once per card.
        for (int i = 0; i < 8; ++i) audio.move();
        audio.shuffle();
        EXPECT_EQ(audio.oneShotPlays(), 9);
        EXPECT_EQ(logs->count(QStringLiteral("Failed to play")), 0) << "the preload said it";
        GameAudio unloaded;
        for (int i = 0; i < 8; ++i) unloaded.move();
        EXPECT_EQ(logs->count(QStringLiteral("Failed to play move.mp3: no audio output device")), 1);
        GTEST_SKIP() << "no audio output device on this machine";
    }
    GameAudio audio;
    audio.preload();
    ASSERT_TRUE(audio.preloaded());
    EXPECT_EQ(audio.pool(Effect::move)->playerCount(), 2);
    EXPECT_EQ(audio.pool(Effect::shuffle)->playerCount(), 1);
    EXPECT_EQ(audio.pool(Effect::alert)->playerCount(), 1);
    for (int i = 0; i < 6; ++i) audio.move();
    EXPECT_LE(audio.pool(Effect::move)->playerCount(), 4);
    EXPECT_EQ(audio.pooledPlays(), 6);
    EXPECT_EQ(audio.oneShotPlays(), 0);
    audio.preload(); // once only
    EXPECT_EQ(audio.pool(Effect::shuffle)->playerCount(), 1);
}

TEST_F(AudioTest, HapticsFollowTheirSetting) {
    GameAudio audio;
    audio.hapticSelection();
    audio.hapticError();
    EXPECT_EQ(pulses, (std::vector<HapticKind>{HapticKind::selection, HapticKind::error}));
    GameSettings::instance().setHapticsOn(false);
    audio.hapticSelection();
    audio.hapticError();
    EXPECT_EQ(pulses.size(), 2u);
    Haptics::selection(); // the platform layer itself does not look at the setting
    EXPECT_EQ(pulses.size(), 3u);
    // A failing platform call is ignored.
    Haptics::setBackend([](HapticKind) { throw std::runtime_error("no vibrator"); });
    EXPECT_NO_THROW(Haptics::error());
}

} // namespace
} // namespace dravel::test
