// One speaker's turn in a dialogue script.
#pragma once

#include <QString>
#include <QUuid>

struct DialogueLine {
    QUuid id = QUuid::createUuid();
    QString speaker;  // never empty
    QString text;     // never empty

    bool operator==(const DialogueLine&) const = default;
};
