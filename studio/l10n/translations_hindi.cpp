// Hindi interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Selects Hindi text by key in one switch and returns a pointer to a literal, or nullptr when no
// case matches. Texts that close with a stop use the danda (।), not a Latin full stop, while GPU,
// CPU, AI, WAV and MP3 stay in Latin letters. One text can therefore mix two scripts, and the
// fonts that show it must cover both. Nothing is built or cached at run time, so repeated calls
// with one key give the same text.
const char* hindi(Key key) {
    using enum Key;
    switch (key) {
        case studio: return "वॉइस स्टूडियो";
        case myVoices: return "मेरी आवाज़ें";
        case history: return "इतिहास";
        case projects: return "प्रोजेक्ट्स";
        case exports: return "निर्यात";
        case settings: return "सेटिंग्स";
        case recentProjects: return "हाल के प्रोजेक्ट्स";
        case newProject: return "नया प्रोजेक्ट";
        case privateByDefault: return "डिफ़ॉल्ट रूप से निजी";
        case voiceFilesStay: return "आवाज़ की फ़ाइलें इसी कंप्यूटर पर रहती हैं।";
        case storyTitle: return "आपकी कहानी, आपकी आवाज़ में।";
        case storySubtitle: return "लिखें। सुनें। हर टेक की तुलना करें और अपना पसंदीदा चुनें।";
        // Five code points of three bytes each in UTF-8, so 15 bytes in all. The vowel signs are
        // code points of their own, so cutting the text at a byte or code point count can split a
        // visible letter.
        case ready: return "तैयार";
        case hidePlayer: return "प्लेयर छिपाएं";
        case showPlayer: return "प्लेयर दिखाएं";
        case previewTake: return "टेक सुनें";
        // इतिहास is the history label used inside the sentence; if that label changes, this prompt
        // must follow.
        case previewTakePrompt: return "सुनने के लिए कोई सेगमेंट बनाएं या इतिहास से कोई टेक चुनें।";
        case allHistory: return "पूरा इतिहास";
        case scriptPlaceholder: return "अपनी स्क्रिप्ट यहां लिखें या पेस्ट करें…";
        case generateTake: return "आवाज़ बनाएं";
        case newTake: return "नया टेक";
        case generateUnfinished: return "अधूरे सेगमेंट बनाएं";
        case addSegment: return "सेगमेंट जोड़ें";
        case deleteSegment: return "सेगमेंट हटाएं…";
        // Shares the phrase प्रतिलिपि बनाएं (make a copy) with duplicateProject, so the two
        // actions read alike; change them as a pair.
        case duplicateSegment: return "सेगमेंट की प्रतिलिपि बनाएं";
        case moveUp: return "ऊपर ले जाएं";
        case moveDown: return "नीचे ले जाएं";
        // टेक has the same form in singular and plural here; the plural shows in के before it, not
        // in an ending.
        case segmentTakes: return "सेगमेंट के टेक";
        case fullHistory: return "संपूर्ण इतिहास";
        case restoreScript: return "टेक से स्क्रिप्ट और सेटिंग्स पुनर्स्थापित करें";
        case setAsActive: return "सक्रिय टेक के रूप में सेट करें";
        case exportTakeWav: return "टेक को WAV के रूप में निर्यात करें…";
        case exportTakeMp3: return "टेक को MP3 के रूप में निर्यात करें…";
        // Says file manager, although the key name mentions Finder, so the text fits other
        // platforms too.
        case showInFinder: return "फ़ाइल मैनेजर में दिखाएं";
        case moveToTrash: return "ट्रैश में ले जाएं…";
        case useTake: return "उपयोग करें";
        case voiceAndDelivery: return "आवाज़ और बोलने का अंदाज़";
        case voiceProfile: return "आवाज़ प्रोफ़ाइल";
        case studioVoice: return "स्टूडियो आवाज़";
        case addMyVoice: return "मेरी आवाज़ जोड़ें";
        case deliveryNote: return "बोलने के अंदाज़ का नोट · वैकल्पिक";
        case deliveryPlaceholder: return "गर्मजोशी भरा, शांत, इत्मीनान से";
        case generationQuality: return "जनरेशन गुणवत्ता";
        case pauseBetweenSegments: return "सेगमेंट के बीच विराम";
        case naturalGuidanceNote: return "सामान्य भाषा में निर्देश; हो सकता है मॉडल हर निर्देश का ठीक-ठीक पालन न करे।";
        case conditioningNote: return "ज़ीरो-शॉट प्रॉम्प्ट कंडीशनिंग। AI इसी एक रिकॉर्डिंग से लहजा और लय अपनाता है।";
        case defaultStudioVoiceNote:
            // The 10–25 second range is part of the sentence. It has to match the same figures in
            // the other tables that have this entry, since no shared constant supplies them.
            return "डिफ़ॉल्ट स्टूडियो आवाज़। तुरंत वॉइस क्लोनिंग के लिए अपनी 10–25 सेकंड की साफ़ रिकॉर्डिंग जोड़ें।";
        case quickQuality: return "तेज़";
        case balancedQuality: return "संतुलित";
        case detailedQuality: return "विस्तृत";
        case myVoicesTitle: return "जानी-पहचानी आवाज़, हर बार।";
        // The middle dot divides two statements, so there is no danda before it. In deliveryNote
        // the same dot sets off the word for optional.
        case myVoicesSubtitle: return "संदर्भ से तुरंत ज़ीरो-शॉट क्लोनिंग · किसी ट्रेनिंग की ज़रूरत नहीं।";
        case addVoiceButton: return "आवाज़ जोड़ें";
        case useInStudio: return "स्टूडियो में उपयोग करें";
        case transcriptAligned: return "ट्रांसक्रिप्ट संरेखित";
        case sampleOnly: return "केवल नमूना";
        case optimalLength: return "उपयुक्त लंबाई";
        case localEngineReady: return "लोकल इंजन तैयार है";
        case savedLocally: return "स्थानीय रूप से सहेजा गया";
        case queueIsClear: return "कतार खाली है";
        // An instruction to export, built on निर्यात, the bare noun that exports returns.
        // Replacing that term means editing exports, this entry and the two exportTake entries.
        case exportAudio: return "निर्यात करें";
        case settingsTitle: return "आपका कंप्यूटर। आपका स्टूडियो।";
        case settingsSubtitle: return "ऑफ़लाइन काम के लिए व्यावहारिक डिफ़ॉल्ट।";
        case localEngine: return "लोकल इंजन";
        case workspaceDiagnostics: return "वर्कस्पेस और निदान";
        case appearance: return "रूप-रंग";
        case language: return "भाषा";
        case systemTheme: return "स्वचालित";
        case lightTheme: return "लाइट";
        case darkTheme: return "डार्क";
        // Left in Latin letters, as the next entry is left in Myanmar script, so that speakers can
        // spot their language without reading Hindi.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "प्रोसेसिंग";
        case processingSubtitle: return "GPU ऑफ़लोड के लिए समर्थित GPU ज़रूरी है; अन्यथा सिंथेसिस CPU पर चलता है।";
        // लाइट and डार्क are the lightTheme and darkTheme labels; the last part describes what
        // systemTheme calls automatic.
        case appearanceSubtitle: return "लाइट, डार्क चुनें या सिस्टम थीम का पालन करें।";
        case chooseLanguage: return "भाषा चुनें";
        case searchLanguages: return "नाम, देश या कोड से भाषा खोजें…";
        case popularLanguages: return "लोकप्रिय (शीर्ष 5)";
        case allLanguagesTitle: return "सभी भाषाएं";
        case moreLanguages: return "और भाषाएं…";
        case close: return "बंद करें";
        // The count is written as 30+ here and in languagePickerSubtitle, and both are edited by
        // hand.
        case languageSubtitle: return "30+ समर्थित भाषाओं में से इंटरफ़ेस की भाषा चुनें।";
        case openInStudio: return "स्टूडियो में खोलें";
        case duplicateProject: return "प्रोजेक्ट की प्रतिलिपि बनाएं";
        case languagePickerSubtitle: return "30+ समर्थित भाषाओं में से चुनें या नीचे खोजें";
        case languageUpdateNotice: return "भाषा चुनते ही इंटरफ़ेस तुरंत बदल जाता है।";
        case noLanguagesMatch: return "कोई भाषा मेल नहीं खाती";
        // Uses the lightTheme and darkTheme words unchanged, since these loanwords take no ending
        // before थीम.
        case toggleTheme: return "लाइट / डार्क थीम बदलें";
        // Keys beyond the list, such as openLibraryFolder, arrive here. Adding a case above is
        // enough to cover one, as no separate list or count in this function has to be updated.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
