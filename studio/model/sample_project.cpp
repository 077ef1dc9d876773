/*
 * Builds a complete starter project in memory: project-wide settings plus three segments with
 * Burmese text, made through one small helper. No audio comes with it, so each segment starts
 * without takes or a selected take.
 */
#include "model/voice_project.h"

namespace {

// Both strings must be UTF-8 and end in a null byte, as fromUtf8 measures them itself.
Segment sampleSegment(const char* name, const char* text) {
    // Speed and pitch are set rather than left empty, so they win over the project's own values
    // for these segments. The id is left to its default, a new UUID for each segment.
    return Segment{.name = QString::fromUtf8(name), .text = QString::fromUtf8(text), .speed = 1.0, .pitch = 0.0};
}

}  // namespace

// The second text shows inline pause tags, the third words that the built-in dictionary respells.
VoiceProject VoiceProject::sampleProject() {
    return VoiceProject{
        .name = QString::fromUtf8("🎙️ Welcome to Fennimar Voice Studio"),
        .delivery = QStringLiteral("calm authoritative studio narrator, clear articulation"),
        .pause = 0.5,
        .segments =
            {
                sampleSegment("1. Welcome & Offline AI",
                              "မင်္ဂလာပါ။ Fennimar Voice Studio မှ နွေးထွေးစွာ "
                              "ကြိုဆိုပါတယ်။ ဤဆော့ဖ်ဝဲလ်သည် စတူဒီယိုအဆင့်မီ AI အသံများကို "
                              "သင့် ကွန်ပျူတာ ပေါ်တွင် ၁၀၀% Offline ဖန်တီးပေးနိုင်ပါသည်။"),
                sampleSegment("2. Natural Inline Pauses",
                              "စာသားများကြားတွင် သဘာဝကျကျ အနားယူစေရန် [pause 1.0s] "
                              "စက္ကန့်ပိုင်းအလိုက် ခေတ္တရပ်နားချိန်များကို အလွယ်တကူ "
                              "ထည့်သွင်းနိုင်ပါသည်။ [pause 0.5s] အသံထွက် "
                              "ပိုမိုသက်ဝင်လှပစေပါသည်။"),
                sampleSegment("3. Dictionary & Audio Mastering",
                              "Fennimar Voice Studio ၏ အသံထွက်အဘိဓာန်က Dr. အောင်၊ AI နှင့် "
                              "ElevenLabs ကဲ့သို့ စကားလုံးများကို မှန်ကန်စွာ ဖတ်ပေးပြီး "
                              "YouTube နှင့် Podcast အတွက် အသံကို စတူဒီယိုအဆင့် "
                              "ညှိပေးပါသည်။"),
            },
        .lufsTarget = -14.0,
        .normalizeAudio = true,
    };
}
