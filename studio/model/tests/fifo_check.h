// Refusing a FIFO without waiting on it: a reader that opened one for reading would wait for a writer for ever.
// The read runs in a child process that an alarm stops, so such a fault fails its test instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

inline void makeFifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }

// For EXPECT_EXIT: prints what read throws and exits 0, exits 1 when it returns, or dies of the alarm.
inline void exitWithFailureOf(const std::function<void()>& read) {
    ::alarm(5);
    try {
        read();
    } catch (const std::exception& error) {
        std::fputs(error.what(), stderr);
        std::exit(0);
    }
    std::exit(1);
}
