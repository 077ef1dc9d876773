#include "engine_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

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
