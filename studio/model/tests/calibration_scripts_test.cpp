/*
 * Checks the lookup from language code to calibration text against a list of codes. The tests pin
 * two texts word for word, require paragraphs that name the product, and fix how codes are
 * matched. An unlisted code must give the English text, so a lost entry shows up as a wrong
 * paragraph and not as an empty one.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "model/calibration_scripts.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds 35 codes. A code added to the lookup is covered only once it is added here too, with the
// distinct count below raised to suit.
const QStringList tableCodes = {u"my"_s, u"en"_s, u"th"_s, u"zh"_s, u"zh-hans"_s, u"zh-hant"_s, u"ja"_s,
                                u"ko"_s, u"vi"_s, u"es"_s, u"fr"_s, u"de"_s, u"it"_s, u"pt"_s, u"ru"_s,
                                u"id"_s, u"ms"_s, u"hi"_s, u"ar"_s, u"tr"_s, u"nl"_s, u"pl"_s, u"sv"_s,
                                u"da"_s, u"fi"_s, u"no"_s, u"uk"_s, u"cs"_s, u"hu"_s, u"ro"_s, u"el"_s,
                                u"he"_s, u"bn"_s, u"fa"_s, u"fil"_s};

TEST(CalibrationScripts, EnglishAndBurmeseTextsAreExact) {
    EXPECT_EQ(CalibrationScripts::englishScript,
              u"Fennimar Voice provides private offline neural speech synthesis directly on your computer with zero "
              "cloud fees. Every audio recording stays securely on this computer."_s);
    EXPECT_EQ(CalibrationScripts::burmeseScript,
              QString::fromUtf8("Fennimar Voice သည် သင့် ကွန်ပျူတာ စက်ပေါ်တွင် လျှို့ဝှက်စွာဖြင့် အရည်အသွေးမြင့် AI "
                                "အသံများကို တိုက်ရိုက် ထုတ်လုပ်ပေးနိုင်သော Studio အက်ပ် ဖြစ်ပါသည်။ မည်သည့် Cloud "
                                "Server သို့မျှ အသံဒေတာ ပေးပို့ခြင်း မရှိပါ။"));
}

TEST(CalibrationScripts, EveryTableLanguageHasItsOwnParagraphNamingTheProduct) {
    QSet<QString> distinct;
    for (const QString& code : tableCodes) {
        const QString paragraph = CalibrationScripts::script(code);
        EXPECT_TRUE(paragraph.contains(u"Fennimar Voice"_s)) << code.toStdString();
        EXPECT_FALSE(paragraph.contains(u"Mac"_s) || paragraph.contains(u"Apple"_s)) << code.toStdString();
        // English is left out because its paragraph is the fallback itself; for the others,
        // equality would mean that the lookup found no text of their own.
        if (code != u"en") {
            EXPECT_NE(paragraph, CalibrationScripts::englishScript) << code.toStdString();
        }
        distinct.insert(paragraph);
    }
    // A set drops repeats, so any further shared paragraph would lower the count.
    EXPECT_EQ(distinct.size(), 34);  // zh and zh-hans share one
}

TEST(CalibrationScripts, CodesCompareCaselesslyAndExactly) {
    using CalibrationScripts::script;
    EXPECT_EQ(script(u"MY"_s), CalibrationScripts::burmeseScript);
    EXPECT_EQ(script(u"my"_s), CalibrationScripts::burmeseScript);
    EXPECT_EQ(script(u"ZH-Hant"_s), script(u"zh-hant"_s));
    EXPECT_NE(script(u"zh-hant"_s), script(u"zh"_s));
    EXPECT_EQ(script(u"zh"_s), script(u"zh-hans"_s));
    EXPECT_TRUE(script(u"zh"_s).contains(u"语音"_s));
    EXPECT_TRUE(script(u"zh-hant"_s).contains(u"語音"_s));
    // There is no partial match: "pt-br" does not fall back to "pt", and the space in "my " is not
    // trimmed.
    for (const QString& other : {u"nb"_s, u"pt-br"_s, u"en-us"_s, QString(), u"my "_s}) {
        EXPECT_EQ(script(other), CalibrationScripts::englishScript) << other.toStdString();
    }
}

}  // namespace
