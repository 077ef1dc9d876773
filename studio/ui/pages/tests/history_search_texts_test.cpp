/*
 * Checks the folded search against Qt's own case-insensitive matcher over 104 pairs of text and
 * search, so the expected answers are computed and not listed by hand.
 */
#include <gtest/gtest.h>

#include <QStringMatcher>

#include "ui/pages/history_search_texts.h"

namespace {

// Folded texts find exactly what a case-blind match finds in the texts as typed.
TEST(HistorySearchTextsTest, AMatchInFoldedTextsIsACaseBlindMatch) {
    const QStringList texts{QStringLiteral("Café stories"), QStringLiteral("STRASSE und Straße"),
                            QStringLiteral("Kelvin: 300 \u212A"), QStringLiteral("ΟΔΟΣ οδός"),
                            QStringLiteral("\U00010400\U00010428 Deseret"), QStringLiteral("မင်္ဂလာပါ"),
                            QStringLiteral("İstanbul ıi"), QString()};
    // Picked for uneven case rules: the final sigma, the dotted and dotless i, and letters outside
    // the basic plane that take two UTF-16 units.
    const QStringList searches{QStringLiteral("CAFÉ"),  QStringLiteral("cafe"),      QStringLiteral("ß"),
                               QStringLiteral("SS"),    QStringLiteral("k"),         QStringLiteral("οδοσ"),
                               QStringLiteral("ς"),     QStringLiteral("\U00010428"), QStringLiteral("\U00010400 d"),
                               QStringLiteral("ဂလာ"),  QStringLiteral("i̇"),         QStringLiteral("I"),
                               QStringLiteral("y")};
    for (const QString& text : texts) {
        for (const QString& search : searches) {
            // Both sides have to be folded. For "Café stories", "CAFÉ" is found and "cafe" is not,
            // as folding leaves accents alone.
            EXPECT_EQ(HistorySearchTexts::holds(HistorySearchTexts::folded(text), HistorySearchTexts::folded(search)),
                      QStringMatcher(search, Qt::CaseInsensitive).indexIn(text) >= 0)
                << text.toStdString() << " / " << search.toStdString();
        }
    }
}

}  // namespace
