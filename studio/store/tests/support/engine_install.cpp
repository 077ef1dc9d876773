/*
 * Fills an installed tree with an engine and model files and keeps the model table in step with
 * what is on disk. The table's sizes and SHA-256 digests are taken from the bytes actually
 * written, so a check against the table succeeds.
 */
#include "engine_install.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "bridge/file_digest.h"

namespace {

// Makes missing parent folders first. The permissions are set explicitly at the end, so the
// executable bit does not depend on the process's umask.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    file.setPermissions(permissions);
}

ModelFile model(const EngineAssets& assets, const QString& fileName, const QByteArray& bytes) {
    writeFile(assets.resources + QStringLiteral("/Models/") + fileName, bytes, QFile::ReadOwner | QFile::WriteOwner);
    return {fileName, bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()};
}

}  // namespace

EngineAssets installEngine(EngineAssets assets) {
    writeFile(assets.executable(), "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    assets.models = {model(assets, QStringLiteral("base.gguf"), "base model"),
                     model(assets, QStringLiteral("acoustic.gguf"), "acoustic model")};
    return assets;
}

void linkEngine(const EngineAssets& assets, const QString& program) {
    QDir().mkpath(QFileInfo(assets.executable()).absolutePath());
    // QFile::link does not replace an existing file, so any earlier engine has to go first.
    QFile::remove(assets.executable());
    EXPECT_TRUE(QFile::link(program, assets.executable())) << assets.executable().toStdString();
}

EngineAssets installTinyModels(EngineAssets assets, const QString& maker) {
    const QTemporaryDir made;
    EXPECT_EQ(QProcess::execute(maker, {"--size", "tiny", "--out", made.path()}), 0);
    // Matched by position with assets.models, so the table must list the base model first, the
    // acoustic one second and nothing more.
    const char* const madeNames[] = {"base.gguf", "acoustic.gguf"};
    for (size_t i = 0; i < assets.models.size(); ++i) {
        const QString path = assets.resources + QStringLiteral("/Models/") + assets.models[i].fileName;
        // QFile::copy neither overwrites nor makes folders: Models must exist already and must not
        // yet hold files of these names.
        EXPECT_TRUE(QFile::copy(made.path() + u'/' + QLatin1String(madeNames[i]), path));
        assets.models[i].size = QFileInfo(path).size();
        assets.models[i].sha256 = FileDigest::sha256(path);
    }
    return assets;
}
