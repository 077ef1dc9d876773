/*
 * Supplies one fixed release description with English and Burmese notes; nothing is fetched or
 * computed.
 */
#include "store/sample_release.h"

const AppUpdateInfo& SampleRelease::info() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and repeated calls give the same object. C++ runs this initialisation once even when
    // several threads call at the same time. The fields named dmg describe a tar.gz archive here.
    static const AppUpdateInfo release{
        .version = QStringLiteral("1.2.0"),
        .build = 4,
        .releaseDate = QStringLiteral("2026-10-26"),
        .title = QStringLiteral("Fennimar Voice 1.2.0"),
        .notes = QString::fromUtf8("• Faster speech synthesis with AVX2 acceleration\n"
                                   "• Instant in-app automatic updates\n"
                                   "• Multi-language interface improvements\n"
                                   "• General stability improvements"),
        .notesBurmese = QString::fromUtf8("• AVX2 အရှိန်မြှင့်တင်မှုဖြင့် အသံထုတ်လုပ်ခြင်း ပိုမိုမြန်ဆန်လာခြင်း\n"
                                          "• အက်ပ်အတွင်း အလိုအလျောက် အပ်ဒိတ်များ ချက်ချင်းရယူနိုင်ခြင်း\n"
                                          "• ဘာသာစကားမျိုးစုံ အသုံးပြုမှုပုံစံ တိုးတက်မှုများ\n"
                                          "• ယေဘုယျ တည်ငြိမ်မှု တိုးတက်မှုများ"),
        .dmgUrl = QStringLiteral("https://downloads.fennimar.example/Fennimar-Voice-1.2.0-linux-x86_64.tar.gz"),
        .dmgSize = 3135744525,
        .sha256 = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"),
        .minOS = QStringLiteral("14.0"),
        .mandatory = false,
    };
    return release;
}
