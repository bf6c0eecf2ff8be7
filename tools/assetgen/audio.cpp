/*
 * Synthesises three short sounds as float buffers, packs samples into a WAV file and has the lame
 * program turn a WAV into MP3. Each sound mixes its parts freely, then scales the result to a
 * fixed peak and fades both ends. The noise generator is seeded afresh inside each function that
 * uses it, so no state carries over between calls.
 */
#include "audio.h"

#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace dravel::assetgen {
namespace {

constexpr double kTau = 2 * std::numbers::pi;

// A small seeded noise source, so every run makes the same sounds.
class Noise {
  public:
    // The seed must not be 0: shifts and exclusive-ors would keep the state at 0 for ever.
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Divides by the largest 32-bit value, which maps the state to the range -1 to 1.
        return (state_ / 4294967295.0) * 2 - 1;
    }

  private:
    uint32_t state_;
};

// A two-pole band-pass (a resonator) run over a buffer in place.
void bandPass(Samples& s, double centre, double q) {
    // The centre must lie between 0 and half the sample rate so that alpha is positive. A larger q
    // gives a narrower band. The middle input coefficient is zero, so there is no x1 term in the
    // sum below.
    const double w = kTau * centre / kSampleRate;
    const double alpha = std::sin(w) / (2 * q);
    const double b0 = alpha, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * std::cos(w), a2 = 1 - alpha;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& v : s) {
        const double x = v;
        const double y = (b0 * x + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        v = float(y);
    }
}

void normalise(Samples& s, double peak) {
    float top = 0;
    for (float v : s)
        top = std::max(top, std::abs(v));
    // A silent buffer is left alone, since scaling it would divide by zero. With a top of 2 and a
    // peak of 0.8, a sample of 1 becomes 0.4.
    if (top > 0)
        for (float& v : s)
            v = float(v / top * peak);
}

// Adds one flick: a noise burst through a resonator, with a fast attack and decay.
void addFlick(Samples& out, double at, double length, double centre, double gain, Noise& noise) {
    // Times are in seconds. The burst rises over 1.5 ms and decays with a quarter of its length as
    // time constant, so about 2 % is left at the end. It draws n values from the shared noise, so
    // adding or reordering flicks changes the later ones.
    const int start = int(at * kSampleRate);
    const int n = int(length * kSampleRate);
    Samples burst(n);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kSampleRate;
        const double env = std::min(1.0, t / 0.0015) * std::exp(-t / (length * 0.25));
        burst[i] = float(noise.next() * env);
    }
    bandPass(burst, centre, 1.4);
    for (int i = 0; i < n && start + i < int(out.size()); ++i)
        out[start + i] += float(burst[i] * gain);
}

// Short fades at both ends, against clicks.
void fadeEnds(Samples& s) {
    // A fade lasts 5 ms, or a quarter of a very short buffer so that the two cannot overlap. With
    // fewer than four samples it is 0 and the loop does not run.
    const int fade = std::min<int>(int(s.size()) / 4, kSampleRate / 200);
    for (int i = 0; i < fade; ++i) {
        const float k = float(i) / float(fade);
        s[i] *= k;
        s[s.size() - 1 - i] *= k;
    }
}

} // namespace

Samples moveSound() {
    Samples s(int(0.16 * kSampleRate), 0.f);
    Noise noise(7);
    addFlick(s, 0.0, 0.06, 2600, 1.0, noise);
    addFlick(s, 0.004, 0.09, 900, 0.6, noise);
    // The table's body: a low, quickly dying thump.
    for (int i = 0; i < int(s.size()); ++i) {
        const double t = double(i) / kSampleRate;
        s[i] += float(0.35 * std::sin(kTau * 140 * t) * std::exp(-t / 0.018) *
                      std::min(1.0, t / 0.002));
    }
    // Mixing can go beyond 1, so the scaling follows the last part. The fades come after it and
    // only lower samples, so the peak still holds.
    normalise(s, 0.8);
    fadeEnds(s);
    return s;
}

Samples shuffleSound() {
    const double length = 0.95;
    Samples s(int(length * kSampleRate), 0.f);
    Noise noise(11);
    // The riffle: flicks coming faster, then slowing as the halves run out.
    double t = 0.03;
    int k = 0;
    while (t < 0.66) {
        const double progress = t / 0.66;
        // The gap is about 22 ms near the ends and 10 ms in the middle, where the sine is 1.
        // Flicks last 30 ms, so neighbours overlap.
        const double gap = 0.022 - 0.012 * std::sin(std::numbers::pi * progress);
        const double centre = 2200 + 900 * std::sin(k * 1.7);
        addFlick(s, t, 0.03, centre, 0.55 + 0.45 * std::sin(std::numbers::pi * progress), noise);
        // The noise is mapped to 0 to 1, so the gap varies by a factor of 0.85 to 1.15. It stays
        // positive, which guarantees that the loop ends.
        t += gap * (0.85 + 0.3 * (noise.next() * 0.5 + 0.5));
        ++k;
    }
    // The bridge: the cards fall back together in a soft, longer rush.
    const int start = int(0.7 * kSampleRate);
    const int n = int(0.22 * kSampleRate);
    Samples rush(n);
    for (int i = 0; i < n; ++i) {
        const double u = double(i) / n;
        rush[i] =
            float(noise.next() * std::sin(std::numbers::pi * u) * std::sin(std::numbers::pi * u));
    }
    bandPass(rush, 1800, 0.8);
    for (int i = 0; i < n && start + i < int(s.size()); ++i)
        s[start + i] += float(rush[i] * 1.3);
    normalise(s, 0.75);
    fadeEnds(s);
    return s;
}

Samples alertSound() {
    Samples s(int(0.34 * kSampleRate), 0.f);
    // Two notes, E5 then C5: a sine body with a quieter fourth partial, like a small wooden bar.
    struct Note {
        double at, frequency;
    };
    for (const Note note : {Note{0.0, 659.25}, Note{0.11, 523.25}}) {
        const int start = int(note.at * kSampleRate);
        // Each note rings to the end of the buffer, so the second one sounds over the tail of the
        // first.
        for (int i = start; i < int(s.size()); ++i) {
            const double t = double(i - start) / kSampleRate;
            const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.07);
            const double v =
                std::sin(kTau * note.frequency * t) +
                0.25 * std::sin(kTau * note.frequency * 3.93 * t) * std::exp(-t / 0.02);
            s[i] += float(v * env);
        }
    }
    normalise(s, 0.7);
    fadeEnds(s);
    return s;
}

QByteArray wavFile(const Samples& samples) {
    QByteArray out;
    auto u32 = [&](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header. For 100 samples there
    // are 200 data bytes, so this writes 236 and the file is 244 bytes long.
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(kSampleRate);
    u32(kSampleRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (float v : samples)
        u16(uint16_t(int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767))));
    return out;
}

void encodeMp3(const QString& wavPath, const QString& mp3Path) {
    QProcess lame;
    lame.start(QStringLiteral("lame"),
               {QStringLiteral("--quiet"), QStringLiteral("-m"), QStringLiteral("m"),
                QStringLiteral("-b"), QStringLiteral("96"), QStringLiteral("--noreplaygain"),
                wavPath, mp3Path});
    // Blocks for up to 60 seconds. A program that cannot be started fails the first test; the exit
    // status and code are looked at only once it has finished.
    if (!lame.waitForFinished(60000) || lame.exitStatus() != QProcess::NormalExit ||
        lame.exitCode() != 0)
        throw std::runtime_error("lame could not encode " + mp3Path.toStdString() + ": " +
                                 lame.errorString().toStdString() + " " +
                                 lame.readAllStandardError().toStdString());
}

} // namespace dravel::assetgen
