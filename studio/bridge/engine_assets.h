// Where the engine and its two model files are, and the check that proves them complete and untouched before any
// generation. A plain value, freely copied between threads.
#pragma once

#include <QString>
#include <array>

#include "bridge/preference_store.h"

struct ModelFile {
    QString fileName;
    qint64 size = 0;
    QString sha256;  // 64 lowercase hexadecimal characters
};

using ModelTable = std::array<ModelFile, 2>;

struct EngineAssets {
    // The installed tree's share/fennimar-voice folder.
    QString resources;
    // The base model first, then the acoustic model; tests give their own table and preference file.
    ModelTable models = bundledModels();
    QString preferencesFile = PreferenceStore::defaultFile();

    explicit EngineAssets(QString resourcesFolder) : resources(std::move(resourcesFolder)) {}

    // The files shipped with the studio; their sizes and digests are build settings.
    static const ModelTable& bundledModels();
    static QString fingerprintKey(const QString& fileName);

    // resources/../../libexec/fennimar-voice/tonewright
    QString executable() const;
    // The model of row index (0 or 1): in resources/Models, else in $FENNIMAR_MODELS when that is set.
    QString model(int index) const;

    // Throws VoiceError for a missing engine, a model of the wrong size or digest, and std::system_error for a model
    // that cannot be read. A file whose fingerprint matches the cached one is not hashed unless forced.
    void verify(bool forceFullHash) const;
};
