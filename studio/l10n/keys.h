// The keys of the interface texts that exist per language. Their order matters: the translation
// tables cover leading ranges of it.
#pragma once

namespace L10n {

// Identifies an interface text independently of language; utf8Text() passes the key to the table
// of the chosen language and, if that has no answer, to the English one. The enumerators have no
// explicit values, so they count up from 0 in the order written: studio is 0, myVoices 1, history
// 2. Inserting or moving a key renumbers all that follow it, which matters to tables that cover a
// leading range. A new key is best added at the end, together with a case in Tables::english().
enum class Key {
    studio, myVoices, history, projects, exports, settings, recentProjects, newProject, privateByDefault,
    voiceFilesStay, storyTitle, storySubtitle, ready, hidePlayer, showPlayer, previewTake, previewTakePrompt,
    allHistory, scriptPlaceholder, generateTake, newTake, generateUnfinished, addSegment, deleteSegment,
    duplicateSegment, moveUp, moveDown, segmentTakes, fullHistory, restoreScript, setAsActive, exportTakeWav,
    exportTakeMp3, showInFinder, moveToTrash, useTake, voiceAndDelivery, voiceProfile, studioVoice, addMyVoice,
    deliveryNote, deliveryPlaceholder, generationQuality, pauseBetweenSegments, naturalGuidanceNote, conditioningNote,
    defaultStudioVoiceNote, quickQuality, balancedQuality, detailedQuality, myVoicesTitle, myVoicesSubtitle,
    addVoiceButton, useInStudio, transcriptAligned, sampleOnly, optimalLength, localEngineReady, savedLocally,
    queueIsClear, exportAudio, settingsTitle, settingsSubtitle, localEngine, workspaceDiagnostics, appearance, language,
    systemTheme, lightTheme, darkTheme, englishLang, myanmarLang, processing, processingSubtitle, appearanceSubtitle,
    chooseLanguage, searchLanguages, popularLanguages, allLanguagesTitle, moreLanguages, close, languageSubtitle,
    openInStudio, duplicateProject, languagePickerSubtitle, languageUpdateNotice, noLanguagesMatch, toggleTheme,
    openLibraryFolder, pronunciationDictionary, dictionarySubtitle, addRule, originalWord, pronouncedAs, subtitles,
    exportSrt, exportVtt, includeSubtitles, subtitlesReady, ruleWordPrompt, ruleReplacementPrompt, resetDefaults,
    wholeWordOnly, caseSensitive, rulesCount, presetsLibrary, curatedPresets, deliveryStylePresets, applyPresetPrompt,
    voiceCharacters, voiceDeliveryStyles, openSubtitles, copySubtitles, subtitlesCopied, speechSpeed, pitchShift,
    resetSpeed, resetPitch, studioMastering, broadcastLoudness, lufsYouTube, lufsPodcasts, lufsAudiobooks,
    truePeakLimiter, insertPause, pauseTagHalfSec, pauseTagOneSec, pauseTagTwoSec, loadSampleProject,
    sampleProjectTitle, audiogramVideo, audiogramPrompt, generateAudiogram, audiogramReady, aspectRatio, landscape16x9,
    portrait9x16, square1x1, hardwareManager, performancePreset, ecoMode, balancedMode, turboMode, customMode,
    cpuThreads, cpuThreadsSubtitle, gpuLayers, gpuLayersSubtitle, memoryProfile, memoryConservation, memoryStandard,
    memoryTurbo, hardwareDiagnostics, activeCores, totalUnifiedMemory, addVoiceProfile, voiceWizardSubtitle,
    wizardStep1, wizardStep2, wizardStep3, recordYourVoice, stopRecording, importAudio, recordOrImportRef,
    referenceSelected, recordingGuide, micNotice, profileName, exactTranscript, transcriptHint, transcriptExplanation,
    permissionCheckbox, privateStorageNotice, saveAndUseVoice, continueBtn, backBtn, calibrationScriptTitle,
    autoFillScript, calibrationExplanation, selectCalibrationLanguage, updateAvailable, checkForUpdates,
    updateToVersion, restartToUpdate, updateNow, remindMeLater, downloadingUpdate, updateReadyTitle, updateReadyMessage,
    whatsNewInVersion, upToDateNotice, checkingForUpdates, updateFailed, automaticUpdatesToggle, releaseNotes,
    // The last enumerator is the one keyCount is computed from. A key added after it must also
    // replace it in that expression, or the count comes out too small.
    installAndRestart, updateNotice,
};

// Values start at 0, so the count is the last value plus one: updateNotice is 196, which gives
// 197. The cast is needed because a scoped enum does not convert to int by itself. Valid indexes
// for an array of this size run from 0 to 196.
inline constexpr int keyCount = static_cast<int>(Key::updateNotice) + 1;

}  // namespace L10n
