// Shared helpers of the bridge tests: a temporary installed tree, scoped environment variables and small file
// utilities.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

// An installed tree in a temporary folder: share/fennimar-voice is the resources folder and the engine sits in
// libexec/fennimar-voice.
class TempTree {
public:
    TempTree() {
        QDir().mkpath(resources() + QStringLiteral("/Models"));
        QDir().mkpath(dir_.path() + QStringLiteral("/libexec/fennimar-voice"));
    }
    QString path() const { return dir_.path(); }
    QString resources() const { return dir_.path() + QStringLiteral("/share/fennimar-voice"); }
    QString engine() const { return dir_.path() + QStringLiteral("/libexec/fennimar-voice/tonewright"); }
    QString models() const { return resources() + QStringLiteral("/Models"); }
    void linkEngine(const QString& program) const { ASSERT_TRUE(QFile::link(program, engine())); }

private:
    QTemporaryDir dir_;
};

// Sets an environment variable (or removes it, for nothing) for the scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (const char* old = getenv(name)) old_ = QByteArray(old);
        apply(value);
    }
    ~ScopedEnv() { apply(old_); }

private:
    void apply(const std::optional<QByteArray>& value) {
        if (value) {
            setenv(name_, value->constData(), 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline mode_t permissions(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}
