/*
 * Locates the voice engine and its model files and checks them before use. verify looks at the
 * executable first, then compares each model's size and, unless a stored fingerprint shows that
 * the file was hashed before, its SHA-256. The fingerprint is stored only after a matching hash,
 * which lets later checks skip reading the whole file. A failed check ends in an exception at the
 * first problem found.
 */
#include "bridge/engine_assets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <string>
#include <system_error>

#include "bridge/file_digest.h"
#include "model/voice_error.h"

namespace {

bool isExecutableFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // The regular-file test is needed because a directory can also carry execute permission.
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && ::access(native.constData(), X_OK) == 0;
}

struct stat attributes(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "Could not read the attributes of " + path.toStdString());
    }
    return info;
}

// Whole seconds since 1970, truncated toward zero also before it.
qint64 modificationSeconds(const struct stat& info) {
    const qint64 seconds = info.st_mtim.tv_sec;
    // The system stores 1.5 s before 1970 as -2 s plus 500,000,000 ns; adding one gives -1.
    return seconds < 0 && info.st_mtim.tv_nsec > 0 ? seconds + 1 : seconds;
}

// Another path, modification second, inode or expected hash gives another string, and verify then
// hashes the file again. The size is taken from the table, as verify has already compared it with
// the file's.
QString fingerprint(const QString& path, const ModelFile& row, const struct stat& info) {
    return QStringList{QFileInfo(path).absoluteFilePath(), QString::number(row.size),
                       QString::number(modificationSeconds(info)), QString::number(quint64(info.st_ino)), row.sha256}
        .join(u'|');
}

}  // namespace

const ModelTable& EngineAssets::bundledModels() {
    static const ModelTable table{{
        {QStringLiteral("VoxCPM2-BaseLM-Q8_0.gguf"), FENNIMAR_BASE_MODEL_SIZE,
         QStringLiteral(FENNIMAR_BASE_MODEL_SHA256)},
        {QStringLiteral("VoxCPM2-Acoustic-F16.gguf"), FENNIMAR_ACOUSTIC_MODEL_SIZE,
         QStringLiteral(FENNIMAR_ACOUSTIC_MODEL_SHA256)},
    }};
    return table;
}

QString EngineAssets::fingerprintKey(const QString& fileName) {
    return QStringLiteral("FennimarVerifiedModel.") + fileName;
}

QString EngineAssets::executable() const {
    // With resources at /usr/share/fennimar-voice this gives
    // /usr/libexec/fennimar-voice/tonewright.
    return QDir::cleanPath(resources + QStringLiteral("/../../libexec/fennimar-voice/tonewright"));
}

QString EngineAssets::model(int index) const {
    const QString& name = models.at(size_t(index)).fileName;
    const QString candidate = resources + QStringLiteral("/Models/") + name;
    if (QFileInfo::exists(candidate)) return candidate;
    // The variable counts only when the bundled file does not exist, and its path is returned
    // without a check that a file is there.
    if (qEnvironmentVariableIsSet("FENNIMAR_MODELS")) {
        return QDir(qEnvironmentVariable("FENNIMAR_MODELS")).filePath(name);
    }
    // Returned although nothing exists there, so the error verify raises names the bundled
    // location.
    return candidate;
}

void EngineAssets::verify(bool forceFullHash) const {
    if (!isExecutableFile(executable())) {
        throw VoiceError(
            QStringLiteral("The bundled voice engine is missing. Reinstall the complete Fennimar Voice app."));
    }
    const PreferenceStore store(preferencesFile);
    for (int index = 0; index < int(models.size()); ++index) {
        const ModelFile& row = models[size_t(index)];
        const QString path = model(index);
        const struct stat info = attributes(path);
        // Comparing sizes costs almost nothing and catches a truncated file before the slow hash.
        if (qint64(info.st_size) != row.size) {
            throw VoiceError(QStringLiteral("The bundled model is incomplete: %1. Reinstall the full app; do not move "
                                            "its internal files.")
                                 .arg(row.fileName));
        }
        const QString expected = fingerprint(path, row, info);
        const QString key = fingerprintKey(row.fileName);
        if (!forceFullHash && store.text(key) == expected) continue;
        if (FileDigest::sha256(path) != row.sha256) {
            throw VoiceError(
                QStringLiteral("Model checksum failed: %1. Reinstall a trusted copy of the app.").arg(row.fileName));
        }
        // A cache that cannot be written only costs a full hash at the next check.
        store.setText(key, expected);
    }
}
