/*
 * Reports each check as soon as it passes; a failure leaves by exception, before anything is
 * recorded.
 */
#include "app/check_list.h"

#include "model/voice_error.h"

void CheckList::check(const std::function<bool()>& condition, const QString& name) {
    if (!condition()) throw VoiceError(QStringLiteral("Test failed: ") + name);
    passed_ << name;
    print(QStringLiteral("PASS ") + name);
}

void CheckList::print(const QString& line) const {
    std::fputs((line + u'\n').toUtf8().constData(), out_);
    // Flushed per line, so a later crash loses no reported line.
    std::fflush(out_);
}
