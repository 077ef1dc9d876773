// Burmese interface texts, one for every key. Product, platform and format words stay in Latin letters.
#include "l10n/tables.h"

namespace L10n::Tables {

// Maps a key to a string literal that lives for the whole run, so callers never free it. The table
// test expects 197 answers and accepts a text equal to the English one for just three keys:
// gpuLayers and the two language names. A new key therefore needs a case here, together with a new
// last key and count in the coverage list, unless this table is meant to stop being complete.
const char* burmese(Key key) {
    using enum Key;
    // There is no default case, so a compiler that warns about unhandled enum values can name a
    // key that was forgotten here. Adding a default would silence that warning.
    switch (key) {
        // Seven of these texts are repeated word for word in the lookup test: this one, the next
        // five and generateTake. Change both places together.
        case studio: return "စတူဒီယို";
        case myVoices: return "အသံနမူနာများ";
        case history: return "အသံမှတ်တမ်း";
        case projects: return "ပရောဂျက်များ";
        case exports: return "ထုတ်ယူမှုများ";
        case settings: return "ဆက်တင်များ";
        case recentProjects: return "မကြာသေးမီက ပရောဂျက်များ";
        case newProject: return "ပရောဂျက်အသစ်";
        case privateByDefault: return "မူလအတိုင်း သီးသန့်ဖြစ်သည်";
        // The lookup test looks for the Burmese word for computer in this sentence, so it must
        // survive a rewording.
        case voiceFilesStay: return "အသံဖိုင်များသည် ဤကွန်ပျူတာပေါ်တွင်သာ ရှိနေပါသည်။";
        case storyTitle: return "သင့်ဇာတ်လမ်း၊ သင့်အသံဖြင့်။";
        // "Take" stays in Latin letters here and in the later texts about takes, so that buttons,
        // menus and hints name the same thing in the same way.
        case storySubtitle: return "ရေးပါ။ နားထောင်ပါ။ Take တိုင်းကို နှိုင်းယှဉ်ပြီး အကြိုက်ဆုံးကို ရွေးပါ။";
        case ready: return "အဆင်သင့်";
        case hidePlayer: return "Player ကို ဖျောက်ရန်";
        case showPlayer: return "Player ကို ပြရန်";
        case previewTake: return "Take ကို နားထောင်ရန်";
        case previewTakePrompt:
            return "နားထောင်ရန် အပိုင်းတစ်ခုကို အသံထုတ်ပါ သို့မဟုတ် အသံမှတ်တမ်းမှ Take တစ်ခုကို ရွေးပါ။";
        case allHistory: return "မှတ်တမ်းအားလုံး";
        // Ends in the single character … because the English text does. The table test compares
        // the endings of both languages, so the mark has to be added or dropped in both at once.
        case scriptPlaceholder: return "သင့်ဇာတ်ညွှန်းကို ဤနေရာတွင် ရေးပါ သို့မဟုတ် ကူးထည့်ပါ…";
        case generateTake: return "အသံထုတ်ယူမည်";
        case newTake: return "Take အသစ်";
        case generateUnfinished: return "မပြီးသေးသော အပိုင်းများကို အသံထုတ်ရန်";
        case addSegment: return "အပိုင်းထည့်ရန်";
        case deleteSegment: return "အပိုင်းကို ဖျက်ရန်…";
        case duplicateSegment: return "အပိုင်းကို ပွားရန်";
        case moveUp: return "အပေါ်သို့ ရွှေ့ရန်";
        case moveDown: return "အောက်သို့ ရွှေ့ရန်";
        case segmentTakes: return "အပိုင်း၏ Take များ";
        case fullHistory: return "မှတ်တမ်း အပြည့်အစုံ";
        case restoreScript: return "Take မှ ဇာတ်ညွှန်းနှင့် ဆက်တင်များကို ပြန်ယူရန်";
        case setAsActive: return "အသုံးပြုမည့် Take အဖြစ် သတ်မှတ်ရန်";
        // The format name must appear as "WAV"; the lookup test searches for it with this
        // spelling.
        case exportTakeWav: return "Take ကို WAV အဖြစ် ထုတ်ယူရန်…";
        case exportTakeMp3: return "Take ကို MP3 အဖြစ် ထုတ်ယူရန်…";
        // "File Manager" is required in Latin letters by the lookup test, and the word Finder from
        // the key's name would be refused by the table test.
        case showInFinder: return "File Manager တွင် ပြရန်";
        case moveToTrash: return "အမှိုက်ပုံးသို့ ရွှေ့ရန်…";
        case useTake: return "သုံးမည်";
        case voiceAndDelivery: return "အသံနှင့် ပြောဟန်";
        case voiceProfile: return "အသံပရိုဖိုင်";
        case studioVoice: return "စတူဒီယို အသံ";
        case addMyVoice: return "ကျွန်ုပ်၏အသံ ထည့်ရန်";
        case deliveryNote: return "ပြောဟန် မှတ်ချက် · ထည့်ချင်မှ ထည့်ပါ";
        case deliveryPlaceholder: return "နွေးထွေးစွာ၊ တည်ငြိမ်စွာ၊ မလောမစလော";
        case generationQuality: return "အသံထုတ်ယူမှု အရည်အသွေး";
        case pauseBetweenSegments: return "အပိုင်းများကြား ရပ်နားချိန်";
        case naturalGuidanceNote:
            // Two literals make one sentence. The space at the end of the first is part of the
            // text; without it the words on either side of the break would run together.
            return "သဘာဝဘာသာစကားဖြင့် လမ်းညွှန်ချက် ဖြစ်သည်။ မော်ဒယ်သည် ညွှန်ကြားချက်တိုင်းကို အတိအကျ လိုက်နာမည် "
                   "မဟုတ်ပါ။";
        case conditioningNote:
            return "Zero-shot prompt conditioning ဖြစ်သည်။ AI သည် ဤအသံဖိုင် တစ်ခုတည်းမှ လေသံနှင့် စည်းချက်ကို "
                   "ကူးယူပါသည်။";
        case defaultStudioVoiceNote:
            // The range of 10–25 seconds is also given in recordingGuide below, so the two texts
            // have to change together or the user reads two different recommendations.
            return "မူလ စတူဒီယို အသံ ဖြစ်သည်။ ချက်ချင်း Voice Cloning ပြုလုပ်ရန် သင့်ကိုယ်ပိုင် 10–25 စက္ကန့် "
                   "ကြည်လင်သော အသံဖိုင်ကို ထည့်ပါ။";
        case quickQuality: return "မြန်";
        // The English text is the same for this key and balancedMode. Burmese uses a different
        // word for each, which works because a text is chosen by key.
        case balancedQuality: return "မျှတ";
        case detailedQuality: return "အသေးစိတ်";
        case myVoicesTitle: return "အမြဲတမ်း ရင်းနှီးသော အသံ။";
        case myVoicesSubtitle: return "ချက်ချင်း Zero-shot Voice Cloning · လေ့ကျင့်ရန် မလိုပါ။";
        case addVoiceButton: return "အသံထည့်ရန်";
        case useInStudio: return "စတူဒီယိုတွင် သုံးရန်";
        case transcriptAligned: return "စာသားနှင့် ချိန်ကိုက်ပြီး";
        case sampleOnly: return "နမူနာသာ";
        case optimalLength: return "သင့်တော်သော အရှည်";
        case localEngineReady: return "စက်တွင်း Engine အဆင်သင့်";
        case savedLocally: return "စက်တွင်း သိမ်းဆည်းပြီး";
        case queueIsClear: return "တန်းစီစာရင်း ရှင်းနေသည်";
        case exportAudio: return "ထုတ်ယူရန်";
        case settingsTitle: return "သင့်ကွန်ပျူတာ။ သင့်စတူဒီယို။";
        case settingsSubtitle: return "အော့ဖ်လိုင်း အလုပ်အတွက် လက်တွေ့ကျသော မူလဆက်တင်များ။";
        case localEngine: return "စက်တွင်း Engine";
        case workspaceDiagnostics: return "အလုပ်ခွင်နှင့် စစ်ဆေးချက်များ";
        case appearance: return "အသွင်အပြင်";
        case language: return "ဘာသာစကား";
        case systemTheme: return "အလိုအလျောက်";
        case lightTheme: return "အလင်း";
        case darkTheme: return "အမှောင်";
        // The two language names are the same in each language, whatever code is asked for.
        // Translating this one would fail the lookup test.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "တွက်ချက်မှု";
        case processingSubtitle:
            return "GPU Offload အတွက် ပံ့ပိုးထားသော GPU လိုအပ်သည်။ မရှိပါက CPU ဖြင့် အသံထုတ်ပါမည်။";
        case appearanceSubtitle: return "အလင်း၊ အမှောင် ကို ရွေးပါ သို့မဟုတ် စနစ်၏ Theme အတိုင်း ထားပါ။";
        case chooseLanguage: return "ဘာသာစကား ရွေးရန်";
        case searchLanguages: return "ဘာသာစကားများကို အမည်၊ နိုင်ငံ သို့မဟုတ် ကုဒ်ဖြင့် ရှာရန်…";
        // The number 5 matches the size of the top group in the language list, which the language
        // test fixes at five codes.
        case popularLanguages: return "လူကြိုက်များသော (ထိပ်ဆုံး 5)";
        case allLanguagesTitle: return "ဘာသာစကား အားလုံး";
        case moreLanguages: return "နောက်ထပ် ဘာသာစကားများ…";
        case close: return "ပိတ်ရန်";
        case languageSubtitle: return "ပံ့ပိုးထားသော ဘာသာစကား 30 ကျော်မှ မျက်နှာပြင် ဘာသာစကားကို ရွေးပါ။";
        case openInStudio: return "စတူဒီယိုတွင် ဖွင့်ရန်";
        case duplicateProject: return "ပရောဂျက်ကို ပွားရန်";
        case languagePickerSubtitle: return "ပံ့ပိုးထားသော ဘာသာစကား 30 ကျော်မှ ရွေးပါ သို့မဟုတ် အောက်တွင် ရှာပါ";
        case languageUpdateNotice: return "ဘာသာစကား ရွေးလိုက်သည်နှင့် မျက်နှာပြင် ချက်ချင်း ပြောင်းပါမည်။";
        case noLanguagesMatch: return "ကိုက်ညီသော ဘာသာစကား မရှိပါ";
        case toggleTheme: return "အလင်း / အမှောင် Theme ပြောင်းရန်";
        case openLibraryFolder: return "စက်တွင်း အသံဖိုင်တွဲကို ဖွင့်ရန်";
        // From here to the end, 108 keys have a text in English and Burmese alone. The other
        // tables stop at openLibraryFolder or earlier, so readers of those languages see these
        // labels in English.
        case pronunciationDictionary: return "အသံထွက် အဘိဓာန်";
        case dictionarySubtitle:
            return "အတိုကောက်များ၊ အမှတ်တံဆိပ် အမည်များနှင့် ချေးငှားစကားလုံးများအတွက် ကိုယ်ပိုင် အသံထွက် "
                   "အစားထိုးမှုများကို သတ်မှတ်ပါ။";
        case addRule: return "စည်းမျဉ်း ထည့်ရန်";
        case originalWord: return "မူရင်း စကားလုံး / စာသား";
        case pronouncedAs: return "အသံထွက်ပုံ / အစားထိုးစာသား";
        case subtitles: return "အသံနှင့် ကိုက်ညီသော စာတန်းထိုး";
        case exportSrt: return "စာတန်းထိုး ထုတ်ယူရန် (.srt)";
        case exportVtt: return "စာတန်းထိုး ထုတ်ယူရန် (.vtt)";
        // The file extensions are spelled as they appear on disk and stay in Latin letters,
        // matching the two export labels above.
        case includeSubtitles: return "အသံနှင့် ကိုက်ညီသော စာတန်းထိုး ထည့်ရန် (.srt & .vtt)";
        case subtitlesReady: return "စာတန်းထိုးကို အသံနှင့် ကိုက်ညီအောင် ပြုလုပ်ပြီး";
        // The three sample words pair up in order with the three replacements in the next text, so
        // adding, removing or reordering one here means doing the same there.
        case ruleWordPrompt: return "ဥပမာ - AI, Dr., ElevenLabs";
        case ruleReplacementPrompt: return "ဥပမာ - အေအိုင်, ဒေါက်တာ, အီလဲဗင်းလက်ဘ်စ်";
        case resetDefaults: return "မူလအတိုင်း ပြန်ထားရန်";
        case wholeWordOnly: return "စကားလုံး အပြည့်သာ";
        case caseSensitive: return "စာလုံးအကြီးအသေး ခွဲခြားရန်";
        case rulesCount: return "စည်းမျဉ်းများ";
        case presetsLibrary: return "အသံ Preset များ";
        case curatedPresets: return "ရွေးချယ်ထားသော ဇာတ်ကောင် အသံများ";
        // Must differ from voiceDeliveryStyles below. English has one text for both keys, and the
        // lookup test checks that Burmese keeps them apart.
        case deliveryStylePresets: return "ပြောဟန် ပုံစံများ";
        case applyPresetPrompt: return "ပြောဟန်ကို ချက်ချင်း အသုံးချရန် ပုံစံ ခလုတ်တစ်ခုခုကို နှိပ်ပါ";
        case voiceCharacters: return "ဇာတ်ကောင်များနှင့် အသံများ";
        case voiceDeliveryStyles: return "အသံ ပြောဟန်များ";
        case openSubtitles: return "စာတန်းထိုးဖိုင် ဖွင့်ရန်";
        case copySubtitles: return "စာတန်းထိုး ကူးယူရန်";
        case subtitlesCopied: return "စာတန်းထိုးကို Clipboard သို့ ကူးယူပြီးပါပြီ!";
        case speechSpeed: return "ပြောနှုန်း";
        case pitchShift: return "အသံအနိမ့်အမြင့် ပြောင်းရန်";
        case resetSpeed: return "ပြောနှုန်း ပြန်ထားရန်";
        case resetPitch: return "အသံအနိမ့်အမြင့် ပြန်ထားရန်";
        case studioMastering: return "စတူဒီယို အသံ Mastering";
        case broadcastLoudness: return "ထုတ်လွှင့်မှုအဆင့် အသံကျယ်မှု ညှိခြင်း";
        // The minus sign belongs to the value. On this scale -14 is louder than -16, and -16 is
        // louder than -19, so the three texts run from loudest to quietest.
        case lufsYouTube: return "YouTube နှင့် Social (-14 LUFS)";
        case lufsPodcasts: return "Podcast နှင့် Streaming (-16 LUFS)";
        case lufsAudiobooks: return "အသံစာအုပ် / ACX (-19 LUFS)";
        case truePeakLimiter: return "True-peak limiter (-1.0 dBTP အမြင့်ဆုံး၊ Clipping လုံးဝ မရှိ)";
        case insertPause: return "ရပ်နားချိန် ထည့်ရန်";
        // The lengths 0.5, 1.0 and 2.0 follow the three key names, so a label put under the wrong
        // key would announce a pause of another length.
        case pauseTagHalfSec: return "+0.5s ရပ်နား";
        case pauseTagOneSec: return "+1.0s ရပ်နား";
        case pauseTagTwoSec: return "+2.0s ရပ်နား";
        case loadSampleProject: return "နမူနာ ပရောဂျက် ဖွင့်ရန်";
        case sampleProjectTitle: return "အပြန်အလှန် နမူနာ ပရောဂျက်";
        case audiogramVideo: return "Audiogram ဗီဒီယို (.MP4)";
        case audiogramPrompt:
            return "လှုပ်ရှားနေသော အသံလှိုင်းများနှင့် ကိုက်ညီသော စာတန်းများပါသည့် Social Media ဗီဒီယို ထုတ်ပါ။";
        case generateAudiogram: return "Audiogram ဗီဒီယို ထုတ်ရန်";
        case audiogramReady: return "Audiogram ဗီဒီယိုကို အောင်မြင်စွာ ထုတ်ယူပြီးပါပြီ။";
        case aspectRatio: return "အချိုးအစား";
        // The ratio gives width before height: 16:9 is wide and 9:16 is tall. The key writes an x
        // because a colon cannot be part of a C++ name.
        case landscape16x9: return "16:9 အလျားလိုက် (YouTube)";
        case portrait9x16: return "9:16 ဒေါင်လိုက် (TikTok / Shorts / Reels)";
        case square1x1: return "1:1 စတုရန်း (Instagram / Post)";
        case hardwareManager: return "Hardware နှင့် စွမ်းဆောင်ရည် စီမံခန့်ခွဲမှု";
        case performancePreset: return "စွမ်းဆောင်ရည် ပရိုဖိုင်";
        case ecoMode: return "ချွေတာ";
        case balancedMode: return "ချိန်ခွင်လျှာညီ";
        case turboMode: return "တာဘို";
        case customMode: return "စိတ်ကြိုက်";
        case cpuThreads: return "CPU တွက်ချက်မှု Thread များ";
        case cpuThreadsSubtitle:
            return "အသံထုတ်ရန် Worker Thread များကို ချိန်ညှိပါ (Thread နည်းလျှင် ကွန်ပျူတာ ပိုအေးပါသည်)။";
        // Identical to the English text on purpose. The coverage list exempts this key from the
        // rule that a translation must differ, and the lookup test pins the exact words.
        case gpuLayers: return "GPU Offload Layers";
        case gpuLayersSubtitle:
            return "Layer များကို GPU သို့ Offload လုပ်ပါ (Layer နည်းလျှင် 4K ဗီဒီယို တည်းဖြတ်ရန် GPU လွတ်နေပါမည်)။";
        case memoryProfile: return "Memory စီမံခန့်ခွဲမှု ပရိုဖိုင်";
        // The memory sizes rise through the three profiles, from 8GB to 16GB to 24GB and more, so
        // a swapped pair of texts would describe the wrong profile.
        case memoryConservation: return "RAM နည်း (8GB Purge)";
        case memoryStandard: return "ပုံမှန် (16GB)";
        case memoryTurbo: return "မြန်ဆန်သော Cache (24GB+)";
        case hardwareDiagnostics: return "စနစ် ဗိသုကာနှင့် တွက်ချက်မှု";
        case activeCores: return "အသုံးပြုနေသော CPU Core များ";
        case totalUnifiedMemory: return "စုစုပေါင်း Unified Memory (RAM)";
        case addVoiceProfile: return "အသံပရိုဖိုင် ထည့်ရန်";
        case voiceWizardSubtitle: return "ချက်ချင်း Zero-shot Voice Cloning · Cloud မလို၊ မော်ဒယ် လေ့ကျင့်ရန် မလိုပါ။";
        case wizardStep1: return "အလုပ်လုပ်ပုံ";
        case wizardStep2: return "အသံသွင်းရန် သို့မဟုတ် တင်သွင်းရန်";
        case wizardStep3: return "စစ်ဆေးပြီး သိမ်းရန်";
        case recordYourVoice: return "ကျွန်ုပ်၏အသံ သွင်းရန်";
        case stopRecording: return "အသံသွင်းခြင်း ရပ်ရန်";
        case importAudio: return "အသံဖိုင် တင်သွင်းရန်…";
        case recordOrImportRef: return "သင့်ရည်ညွှန်းအသံကို သွင်းပါ သို့မဟုတ် တင်သွင်းပါ";
        case referenceSelected: return "ရည်ညွှန်းအသံ ရွေးပြီး";
        // Gives two limits that should not be mixed up: 10–25 seconds is the recommendation, 3
        // seconds the minimum. A recording of 5 seconds is thus above the minimum but shorter than
        // recommended.
        case recordingGuide: return "WAV, M4A, MP3, AIFF · 10–25 စက္ကန့် အကြံပြု · အနည်းဆုံး 3 စက္ကန့်";
        case micNotice: return "Record ကို နှိပ်မှသာ မိုက်ခရိုဖုန်း ခွင့်ပြုချက် တောင်းပါမည်။";
        case profileName: return "ပရိုဖိုင် အမည်";
        case exactTranscript: return "ရည်ညွှန်းအသံ၏ စာသား အတိအကျ";
        // The leading dot is part of the text, as it is in English, and has to be kept when the
        // words change.
        case transcriptHint: return "· အသံတူဆုံး ရလဒ်အတွက် အထူး အကြံပြုပါသည်";
        case transcriptExplanation:
            // Another joined pair, where the trailing space again carries the word break.
            return "ဤအသံဖိုင်တွင် ပြောထားသော စကားလုံးများကို အတိအကျ ရိုက်ထည့်ပါက Continuation Mode ပွင့်ပြီး စာသားကို "
                   "Audio Token များနှင့် ချိန်ကိုက်ကာ အသံတူဆုံး ဖြစ်စေပြီး လေယူလေသိမ်း မလွဲစေပါ။";
        case permissionCheckbox: return "ဤအသံသည် ကျွန်ုပ်၏အသံ ဖြစ်သည် သို့မဟုတ် အသုံးပြုခွင့် ရှိပါသည်။";
        case privateStorageNotice:
            return "ရည်ညွှန်းအသံကို စက်တွင်း၌ 16kHz mono သို့ ပြောင်းပါသည်။ သင့်အသံဖိုင်သည် ဤကွန်ပျူတာပေါ်တွင် "
                   "သီးသန့် ရှိနေပါမည်။";
        case saveAndUseVoice: return "သိမ်းပြီး အသံကို သုံးရန်";
        case continueBtn: return "ဆက်သွားရန်";
        case backBtn: return "နောက်သို့";
        case calibrationScriptTitle: return "🎯 အသံတူဆုံးဖြစ်စေမည့် Calibration ဇာတ်ညွှန်း";
        case autoFillScript: return "ဇာတ်ညွှန်း အလိုအလျောက် ဖြည့်ရန်";
        case calibrationExplanation:
            // The space after the percent sign matters: the table test treats a percent sign
            // directly followed by a digit, a Latin letter or @ as a format placeholder and would
            // reject the text.
            return "ဤဇာတ်ညွှန်းကို အသံထွက် ဖတ်ပါက Continuation Mode ဖြင့် ဤဘာသာစကားတွင် 99% အထိ အသံတူစေနိုင်ပါသည်။";
        case selectCalibrationLanguage: return "Calibration ဘာသာစကား";
        case updateAvailable: return "အပ်ဒိတ်";
        case checkForUpdates: return "အပ်ဒိတ်များ စစ်ဆေးရန်…";
        case updateToVersion: return "အပ်ဒိတ် ရနိုင်ပါပြီ";
        case restartToUpdate: return "အပ်ဒိတ်လုပ်ရန် ပြန်စတင်ပါ";
        case updateNow: return "ဒေါင်းလုဒ်လုပ်ပြီး အပ်ဒိတ်လုပ်ရန်";
        case remindMeLater: return "နောက်မှ သတိပေးပါ";
        case downloadingUpdate: return "အပ်ဒိတ် ဒေါင်းလုဒ်လုပ်နေသည်…";
        case updateReadyTitle: return "အပ်ဒိတ် ထည့်သွင်းရန် အဆင်သင့်";
        case updateReadyMessage:
            // The product name has to stay in this sentence in Latin letters, because the lookup
            // test searches for it here and in updateNotice.
            return "အပ်ဒိတ်ကို ဒေါင်းလုဒ်လုပ်ပြီး စစ်ဆေးပြီးပါပြီ။ အသုံးပြုရန် Fennimar Voice ကို ပြန်စတင်ပါ။";
        case whatsNewInVersion: return "ဤဗားရှင်းတွင် အသစ်များ";
        case upToDateNotice: return "သင်သည် နောက်ဆုံးဗားရှင်းကို အသုံးပြုနေပါသည်။";
        case checkingForUpdates: return "အပ်ဒိတ်များ စစ်ဆေးနေသည်…";
        case updateFailed: return "အပ်ဒိတ် စစ်ဆေးမှု မအောင်မြင်ပါ";
        case automaticUpdatesToggle: return "အပ်ဒိတ်များကို အလိုအလျောက် စစ်ဆေးရန်";
        case releaseNotes: return "ထုတ်ဝေမှု မှတ်စုများ";
        case installAndRestart: return "ပြန်စတင်ပြီး ယခု ထည့်သွင်းရန်";
        // The last key of the range, at position 196. The coverage list names it as the end of
        // this table, so a key added after it moves that end.
        case updateNotice: return "Fennimar Voice ဗားရှင်းအသစ် ရနိုင်ပါပြီ။";
    }
    // Reached when no case matches, for example with a number cast to Key that is outside the
    // enum. Null has the same meaning as in the partial tables: no text here, so English is used.
    return nullptr;
}

}  // namespace L10n::Tables
