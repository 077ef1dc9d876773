// English interface texts: the texts of every language without its own table, and of every key a
// table leaves out.
#include "l10n/tables.h"

namespace L10n::Tables {

// Gives the wording of last resort for the interface: utf8Text() asks the chosen language's table
// first and comes here when there is no such table or when it answers null. A key without a text
// here would therefore have no text in that language either. The returned pointers are string
// literals, which live as long as the program, so callers may keep them and must not free them.
// The bytes have to be UTF-8, since tr() decodes them with QString::fromUtf8.
const char* english(Key key) {
    using enum Key;
    // Cases are matched by enumerator, not by position, so reordering Key cannot mix up the
    // English texts. There is one case for each of the 197 keys, in the order of the enum, and no
    // default: compilers that warn about unhandled enumerators can then point at a key that was
    // added without its English text.
    switch (key) {
        case studio: return "Voice studio";
        case myVoices: return "My voices";
        case history: return "History";
        case projects: return "Projects";
        case exports: return "Exports";
        case settings: return "Settings";
        case recentProjects: return "Recent projects";
        case newProject: return "New project";
        case privateByDefault: return "Private by default";
        case voiceFilesStay: return "Voice files stay on this computer.";
        case storyTitle: return "Your story, in your voice.";
        case storySubtitle: return "Write. Listen. Compare every take and pick your favorite.";
        case ready: return "Ready";
        case hidePlayer: return "Hide player";
        case showPlayer: return "Show player";
        case previewTake: return "Preview take";
        case previewTakePrompt: return "Generate a segment or pick a take from History to listen.";
        case allHistory: return "All history";
        // The ellipsis is one character, not three full stops, and takes three bytes in UTF-8.
        // Code that measures or cuts these strings by bytes could split it, so convert to QString
        // first.
        case scriptPlaceholder: return "Write or paste your script here…";
        // Key names and wording are independent: this one says "take" while the user reads
        // "speech". Rewording a text needs no change to its key, and a search for the visible
        // words finds the key only through this table.
        case generateTake: return "Generate speech";
        case newTake: return "New take";
        case generateUnfinished: return "Generate unfinished";
        case addSegment: return "Add segment";
        case deleteSegment: return "Delete Segment…";
        case duplicateSegment: return "Duplicate Segment";
        case moveUp: return "Move Up";
        case moveDown: return "Move Down";
        case segmentTakes: return "Segment Takes";
        case fullHistory: return "Full History";
        case restoreScript: return "Restore Script & Settings from Take";
        case setAsActive: return "Set as Active Take";
        case exportTakeWav: return "Export Take as WAV…";
        case exportTakeMp3: return "Export Take as MP3…";
        // The text is neutral about the desktop although the key names one file manager, so the
        // same entry reads correctly on every platform.
        case showInFinder: return "Show in File Manager";
        case moveToTrash: return "Move to Trash…";
        case useTake: return "Use";
        // The ampersand is a plain character here. Qt Widgets menus and buttons read a single one
        // as a mnemonic mark, so a text shown there would need it doubled.
        case voiceAndDelivery: return "Voice & delivery";
        case voiceProfile: return "Voice profile";
        case studioVoice: return "Studio voice";
        case addMyVoice: return "Add my voice";
        case deliveryNote: return "Delivery note · optional";
        case deliveryPlaceholder: return "Warm, calm, unhurried";
        case generationQuality: return "Generation quality";
        case pauseBetweenSegments: return "Pause between segments";
        case naturalGuidanceNote:
            return "Natural-language guidance; the model may not follow every instruction exactly.";
        case conditioningNote:
            return "Zero-shot prompt conditioning. The AI copies the tone and cadence from this single recording.";
        // The range of 10–25 seconds is written out again in recordingGuide; change both together
        // or the interface gives two recommendations.
        case defaultStudioVoiceNote:
            return "Default studio voice. Add your own 10–25s clean recording for instant voice cloning.";
        case quickQuality: return "Quick";
        // Has the same English word as balancedMode. The two keys stay separate because one
        // describes generation quality and the other a performance profile, and a translation may
        // need different words for them.
        case balancedQuality: return "Balanced";
        case detailedQuality: return "Detailed";
        case myVoicesTitle: return "A familiar voice, every time.";
        case myVoicesSubtitle: return "Instant zero-shot reference cloning · no training needed.";
        case addVoiceButton: return "Add voice";
        case useInStudio: return "Use in Studio";
        case transcriptAligned: return "Transcript aligned";
        case sampleOnly: return "Sample-only";
        case optimalLength: return "Optimal length";
        case localEngineReady: return "Local engine ready";
        case savedLocally: return "Saved locally";
        case queueIsClear: return "Queue is clear";
        case exportAudio: return "Export";
        case settingsTitle: return "Your computer. Your studio.";
        case settingsSubtitle: return "Practical defaults for offline work.";
        case localEngine: return "Local engine";
        case workspaceDiagnostics: return "Workspace & Diagnostics";
        case appearance: return "Appearance";
        case language: return "Language";
        case systemTheme: return "Auto";
        case lightTheme: return "Light";
        case darkTheme: return "Dark";
        case englishLang: return "English";
        // The language is named in its own script even in the English table, so its readers can
        // find it whatever language is set. It is the same spelling as the name of the "my" entry
        // in allLanguages().
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Processing";
        case processingSubtitle: return "GPU offload needs a supported GPU; otherwise synthesis runs on the CPU.";
        case appearanceSubtitle: return "Choose Light, Dark, or follow your system theme.";
        case chooseLanguage: return "Choose Language";
        case searchLanguages: return "Search languages by name, country, or code…";
        // The five is part of the wording and is not computed. It agrees with the five entries of
        // allLanguages() that have isTop5 set, so flagging another language means changing this
        // text and its translations.
        case popularLanguages: return "Popular (Top 5)";
        case allLanguagesTitle: return "All Languages";
        case moreLanguages: return "More Languages…";
        case close: return "Close";
        // Another fixed figure, repeated in languagePickerSubtitle. It holds while allLanguages()
        // has more than 30 entries; at 39 there is room for a few removals before both texts
        // become untrue.
        case languageSubtitle: return "Choose your interface display language from 30+ supported languages.";
        case openInStudio: return "Open in Studio";
        case duplicateProject: return "Duplicate Project";
        case languagePickerSubtitle: return "Choose from 30+ supported languages or search below";
        case languageUpdateNotice: return "Interface updates immediately upon selecting a language.";
        // Like the other texts here it has no placeholder, so a caller that wants to show the
        // search term has to add it to the result itself.
        case noLanguagesMatch: return "No languages match";
        case toggleTheme: return "Toggle Light / Dark Theme";
        case openLibraryFolder: return "Open Local Audio Folder";
        case pronunciationDictionary: return "Pronunciation Dictionary";
        case dictionarySubtitle: return "Define custom phonetic replacements for acronyms, brand names, and loanwords.";
        case addRule: return "Add Rule";
        case originalWord: return "Original Word / Text";
        case pronouncedAs: return "Pronounced As / Replacement";
        case subtitles: return "Synchronized Subtitles";
        case exportSrt: return "Export Subtitles (.srt)";
        case exportVtt: return "Export Subtitles (.vtt)";
        case includeSubtitles: return "Include synchronized subtitles (.srt & .vtt)";
        case subtitlesReady: return "Subtitles synchronized with audio";
        case ruleWordPrompt: return "e.g. AI, Dr., ElevenLabs";
        // These three examples answer those of ruleWordPrompt in the same order: the first
        // replacement belongs to the first word, and so on. Edit the two prompts as a pair. The
        // replacements are in Burmese script even in the English table.
        case ruleReplacementPrompt: return "e.g. အေအိုင်, ဒေါက်တာ, အီလဲဗင်းလက်ဘ်စ်";
        case resetDefaults: return "Reset to Defaults";
        case wholeWordOnly: return "Whole word only";
        case caseSensitive: return "Case sensitive";
        // Holds only the label, despite the key's name; the number of rules is not part of the
        // text.
        case rulesCount: return "Rules";
        case presetsLibrary: return "Voice Presets";
        case curatedPresets: return "Curated Character Voices";
        case deliveryStylePresets: return "Delivery Styles";
        case applyPresetPrompt: return "Click any style chip to instantly apply delivery tone";
        case voiceCharacters: return "Characters & Voices";
        // Repeats the wording of deliveryStylePresets under its own key. Changing one leaves the
        // other as it is, so edit both if they should go on reading alike.
        case voiceDeliveryStyles: return "Delivery Styles";
        case openSubtitles: return "Open Subtitle File";
        case copySubtitles: return "Copy Subtitles";
        case subtitlesCopied: return "Subtitles copied to clipboard!";
        case speechSpeed: return "Speech Speed";
        case pitchShift: return "Pitch Shift";
        case resetSpeed: return "Reset Speed";
        case resetPitch: return "Reset Pitch";
        case studioMastering: return "Studio Audio Mastering";
        case broadcastLoudness: return "Broadcast Loudness Normalization";
        // Loudness in LUFS is negative and nearer to zero is louder: -14 is 2 LU above the podcast
        // text's -16 and 5 LU above the audiobook text's -19. The figures are only wording, so
        // editing them changes no audio processing.
        case lufsYouTube: return "YouTube & Social (-14 LUFS)";
        case lufsPodcasts: return "Podcasts & Streaming (-16 LUFS)";
        case lufsAudiobooks: return "Audiobooks / ACX (-19 LUFS)";
        case truePeakLimiter: return "True-peak limiter (-1.0 dBTP ceiling, zero clipping)";
        case insertPause: return "Insert Pause";
        // The length is spelled out in the label, here and in the next two entries. It must agree
        // with the pause that the control using the key inserts, because nothing ties the two
        // together.
        case pauseTagHalfSec: return "+0.5s Pause";
        case pauseTagOneSec: return "+1.0s Pause";
        case pauseTagTwoSec: return "+2.0s Pause";
        case loadSampleProject: return "Load Sample Demo Project";
        case sampleProjectTitle: return "Interactive Sample Project";
        case audiogramVideo: return "Audiogram Video (.MP4)";
        case audiogramPrompt: return "Generate social media video with animated waveforms and synchronized captions.";
        case generateAudiogram: return "Generate Audiogram Video";
        case audiogramReady: return "Audiogram video exported successfully.";
        case aspectRatio: return "Aspect Ratio";
        case landscape16x9: return "16:9 Landscape (YouTube)";
        case portrait9x16: return "9:16 Portrait (TikTok / Shorts / Reels)";
        case square1x1: return "1:1 Square (Instagram / Post)";
        case hardwareManager: return "Hardware & Performance Manager";
        case performancePreset: return "Performance Profile";
        case ecoMode: return "Eco";
        case balancedMode: return "Balanced";
        case turboMode: return "Turbo";
        case customMode: return "Custom";
        case cpuThreads: return "CPU Compute Threads";
        case cpuThreadsSubtitle:
            return "Adjust worker threads for synthesis (lower threads keeps your computer cooler).";
        case gpuLayers: return "GPU Offload Layers";
        case gpuLayersSubtitle: return "Offload layers to the GPU (lower layers leaves GPU free for 4K video editing).";
        case memoryProfile: return "Memory Management Profile";
        case memoryConservation: return "Low RAM (8GB Purge)";
        case memoryStandard: return "Standard (16GB)";
        case memoryTurbo: return "Fast Cache (24GB+)";
        case hardwareDiagnostics: return "System Architecture & Compute";
        case activeCores: return "Active CPU Cores";
        case totalUnifiedMemory: return "Unified Memory (RAM)";
        case addVoiceProfile: return "Add a Voice Profile";
        case voiceWizardSubtitle:
            return "Instant zero-shot reference cloning · no cloud and no model training required.";
        case wizardStep1: return "How it works";
        case wizardStep2: return "Record or import";
        case wizardStep3: return "Review & save";
        case recordYourVoice: return "Record my voice";
        case stopRecording: return "Stop recording";
        case importAudio: return "Import audio…";
        case recordOrImportRef: return "Record or import your reference";
        case referenceSelected: return "Reference selected";
        // States two limits of different weight: 10–25 seconds is advice, while 3 seconds is given
        // as the minimum. A clip of 5 seconds is thus acceptable by this text but shorter than
        // recommended.
        case recordingGuide: return "WAV, M4A, MP3, AIFF · 10–25 seconds recommended · at least 3 seconds";
        case micNotice: return "Microphone permission is requested only when you press Record.";
        case profileName: return "Profile name";
        case exactTranscript: return "Exact reference transcript";
        // Starts with a middle dot because it reads as the continuation of a label before it, as
        // "optional" does inside deliveryNote. Shown alone, it would begin with a stray separator.
        case transcriptHint: return "· Highly recommended for maximum likeness";
        // The compiler joins the two adjacent literals into one string without adding anything
        // between them. The space at the end of the first piece is what keeps "audio" and "tokens"
        // apart.
        case transcriptExplanation:
            return "Typing the exact words spoken in this clip enables Continuation Mode, which aligns text to audio "
                   "tokens for maximum likeness and zero accent drift.";
        case permissionCheckbox: return "This is my voice, or I have permission to use it.";
        case privateStorageNotice:
            return "The reference is normalized to 16kHz mono locally. Your recording stays private on this computer.";
        case saveAndUseVoice: return "Save & use voice";
        case continueBtn: return "Continue";
        case backBtn: return "Back";
        case calibrationScriptTitle: return "🎯 Maximum Likeness Calibration Script";
        case autoFillScript: return "Auto-Fill Script";
        case calibrationExplanation:
            return "Reading this script aloud enables Continuation Mode for up to 99% voice likeness in this language.";
        case selectCalibrationLanguage: return "Calibration Language";
        // The short form, a single word. The phrase "Update Available" belongs to updateToVersion,
        // which holds no version number, so check the wording and not the key name when picking
        // one of the two.
        case updateAvailable: return "Update";
        case checkForUpdates: return "Check for Updates…";
        case updateToVersion: return "Update Available";
        case restartToUpdate: return "Restart to Update";
        case updateNow: return "Download & Update";
        case remindMeLater: return "Remind Me Later";
        case downloadingUpdate: return "Downloading Update…";
        case updateReadyTitle: return "Update Ready to Install";
        // The product name is written into this text and into updateNotice, so a rename has to
        // touch both entries as well as any translation that repeats it.
        case updateReadyMessage:
            return "The update has been downloaded and verified. Restart Fennimar Voice to apply it.";
        case whatsNewInVersion: return "What's New in This Version";
        case upToDateNotice: return "You are using the latest version.";
        case checkingForUpdates: return "Checking for updates…";
        case updateFailed: return "Update Check Failed";
        case automaticUpdatesToggle: return "Automatically check for updates";
        case releaseNotes: return "Release Notes";
        case installAndRestart: return "Restart & Install Now";
        case updateNotice: return "A new version of Fennimar Voice is available.";
    }
    // Reached only by a value outside the enumerators, such as an integer cast to Key. utf8Text()
    // has nothing further to fall back on and passes the null on; tr() then turns it into a null
    // QString, which displays as empty.
    return nullptr;
}

}  // namespace L10n::Tables
