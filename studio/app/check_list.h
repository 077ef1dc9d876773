// The passed list of one self-test run and the check operation that every check group reports through.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <functional>

class CheckList {
public:
    // out receives the PASS lines and every other line of the run.
    explicit CheckList(std::FILE* out) : out_(out) {}

    // An entry that is no check: appended without a PASS line.
    void record(const QString& entry) { passed_ << entry; }
    // Evaluates condition once. True appends name and prints "PASS " + name; false throws VoiceError
    // "Test failed: " + name; what the condition throws passes through with nothing appended.
    void check(const std::function<bool()>& condition, const QString& name);
    // One line on the output; any thread.
    void print(const QString& line) const;

    const QStringList& passed() const { return passed_; }

private:
    std::FILE* out_;
    QStringList passed_;
};
