/*
 * Plays an alert through QApplication, or a tone computed here as raw samples and piped to the
 * pacat program. The tone holds up its caller until the player ends or a time limit passes. With
 * no sound server, no player or a failed start it returns without a sound.
 */
#include "qt/sounds.h"

#include <QApplication>
#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Is there a sound server to play on? Without one, Beep is silently nothing.
bool SoundServerPresent() {
    // A non-empty PULSE_SERVER is enough; no connection is tried.
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    struct stat st {};
    return stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class DesktopSounds : public SoundOutput {
public:
    void MessageBeep(unsigned) override {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
    }

    void Beep(unsigned frequencyHz, unsigned durationMs) override {
        if (!SoundServerPresent()) return;
        const QString player = QStandardPaths::findExecutable(QStringLiteral("pacat"));
        if (player.isEmpty()) return;
        constexpr int kRate = 8000;
        // Widened before multiplying, so a long duration does not overflow on the way: 250 ms
        // gives 2000 samples, 4000 bytes.
        const int samples = static_cast<int>(kRate * static_cast<long long>(durationMs) / 1000);
        QByteArray pcm(samples * 2, '\0');
        for (int i = 0; i < samples; ++i) {
            const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * frequencyHz * i / kRate));
            // Low byte first, as the s16le format given to the player demands.
            pcm[2 * i] = static_cast<char>(v & 0xFF);
            pcm[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
        }
        QProcess process;
        process.start(player, {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"),
                               QStringLiteral("--channels=1")});
        if (!process.waitForStarted(1000)) return;
        process.write(pcm);
        // End of input lets the player finish; otherwise it would wait for more until the limit
        // below.
        process.closeWriteChannel();
        process.waitForFinished(static_cast<int>(durationMs) + 2000);
    }
};

} // namespace

SoundOutput& QtDesktopSounds() {
    static DesktopSounds desktop;
    return desktop;
}
