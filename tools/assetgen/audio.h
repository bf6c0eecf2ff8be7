#pragma once
// The three card sounds, synthesised sample by sample (mono, 44.1 kHz), written as WAV and
// encoded to MP3 with the `lame` encoder at generation time.

#include <QByteArray>
#include <QString>
#include <vector>

namespace dravel::assetgen {

inline constexpr int kSampleRate = 44100;
using Samples = std::vector<float>;

Samples moveSound();    // a card laid on the table: a soft snap with a short body
Samples shuffleSound(); // a riffle: a run of quick flicks that speeds up, then the bridge
Samples alertSound();   // a gentle two-note wooden knock, falling

// 16-bit PCM WAV.
QByteArray wavFile(const Samples& samples);
// Encodes a WAV file to MP3 with lame; throws std::runtime_error when lame fails or is missing.
void encodeMp3(const QString& wavPath, const QString& mp3Path);

} // namespace dravel::assetgen
