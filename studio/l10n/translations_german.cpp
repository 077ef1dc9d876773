// German interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Answers a key with German text, or with nullptr where no case matches. The wording addresses the
// reader informally (du, deine, and imperatives such as Wähle), so a new entry in the formal Sie
// would clash with its neighbours. Adjective endings depend on the noun that follows, which is one
// reason to store complete phrases and not assemble them from other entries. The returned pointer
// refers to a constant literal: it must not be written to or freed, and it stays valid until the
// program ends.
const char* german(Key key) {
    using enum Key;
    // Case labels must be unique, so a second entry for a key is a compile error. To change a
    // wording, replace the text in its existing case.
    switch (key) {
        case studio: return "Tonstudio";
        case myVoices: return "Meine Stimmen";
        case history: return "Verlauf";
        case projects: return "Projekte";
        case exports: return "Exporte";
        case settings: return "Einstellungen";
        case recentProjects: return "Letzte Projekte";
        case newProject: return "Neues Projekt";
        case privateByDefault: return "Standardmäßig privat";
        case voiceFilesStay: return "Sprachdateien bleiben auf diesem Computer.";
        case storyTitle: return "Deine Geschichte, mit deiner Stimme.";
        case storySubtitle: return "Schreiben. Anhören. Jede Aufnahme vergleichen und die beste auswählen.";
        case ready: return "Bereit";
        case hidePlayer: return "Player ausblenden";
        case showPlayer: return "Player einblenden";
        case previewTake: return "Aufnahme anhören";
        case previewTakePrompt:
            // Verlauf is the text of history, used here inside a sentence with its article. A
            // replacement noun of another gender would also change "dem" before it.
            return "Erzeuge ein Segment oder wähle eine Aufnahme aus dem Verlauf, um sie anzuhören.";
        case allHistory: return "Gesamter Verlauf";
        case scriptPlaceholder: return "Schreibe oder füge dein Skript hier ein…";
        case generateTake: return "Sprache generieren";
        case newTake: return "Neue Aufnahme";
        // The noun is left out: Unfertige stands for unfinished segments. A search for Segment
        // therefore misses this label when the term is changed.
        case generateUnfinished: return "Unfertige generieren";
        case addSegment: return "Segment hinzufügen";
        case deleteSegment: return "Segment löschen…";
        case duplicateSegment: return "Segment duplizieren";
        case moveUp: return "Nach oben";
        case moveDown: return "Nach unten";
        case segmentTakes: return "Aufnahmen des Segments";
        case fullHistory: return "Vollständiger Verlauf";
        case restoreScript: return "Skript und Einstellungen aus Aufnahme wiederherstellen";
        case setAsActive: return "Als aktive Aufnahme festlegen";
        case exportTakeWav: return "Aufnahme als WAV exportieren…";
        case exportTakeMp3: return "Aufnahme als MP3 exportieren…";
        case showInFinder: return "Im Dateimanager zeigen";
        case moveToTrash: return "In den Papierkorb verschieben…";
        case useTake: return "Verwenden";
        // Vortrag is the term for delivery and comes back inside the compound Vortragshinweis in
        // deliveryNote, so search for the stem when changing it. The & is returned as a plain
        // character; nothing here escapes it.
        case voiceAndDelivery: return "Stimme & Vortrag";
        case voiceProfile: return "Stimmprofil";
        case studioVoice: return "Studiostimme";
        case addMyVoice: return "Meine Stimme hinzufügen";
        case deliveryNote: return "Vortragshinweis · optional";
        case deliveryPlaceholder: return "Warm, ruhig, gelassen";
        case generationQuality: return "Generierungsqualität";
        case pauseBetweenSegments: return "Pause zwischen Segmenten";
        case naturalGuidanceNote:
            return "Hinweise in natürlicher Sprache; das Modell befolgt möglicherweise nicht jede Anweisung genau.";
        case conditioningNote:
            // The two literals become one string with no separator added. The space after "einen"
            // keeps the result "einen Aufnahme."; without it the text would read "einenAufnahme.".
            return "Zero-Shot-Prompt-Konditionierung. Die KI übernimmt Tonfall und Sprechrhythmus aus dieser einen "
                   "Aufnahme.";
        case defaultStudioVoiceNote:
            // The space that ends the first literal separates "Stimme" from "sofort" once they are
            // joined. Standard-Studiostimme builds on the studioVoice text, and the 10–25 s range
            // is typed in, so both need a check when either is changed elsewhere.
            return "Standard-Studiostimme. Füge eine eigene saubere Aufnahme von 10–25 s hinzu, um deine Stimme "
                   "sofort zu klonen.";
        case quickQuality: return "Schnell";
        case balancedQuality: return "Ausgewogen";
        case detailedQuality: return "Detailliert";
        case myVoicesTitle: return "Eine vertraute Stimme, jedes Mal.";
        case myVoicesSubtitle: return "Sofortiges Zero-Shot-Klonen aus einer Referenz · kein Training nötig.";
        case addVoiceButton: return "Stimme hinzufügen";
        case useInStudio: return "Im Studio verwenden";
        case transcriptAligned: return "Transkript abgeglichen";
        case sampleOnly: return "Nur Hörprobe";
        case optimalLength: return "Optimale Länge";
        case localEngineReady: return "Lokale Engine bereit";
        case savedLocally: return "Lokal gespeichert";
        case queueIsClear: return "Warteschlange ist leer";
        // The verb form, for an action; exports has the plural noun Exporte.
        case exportAudio: return "Exportieren";
        case settingsTitle: return "Dein Computer. Dein Studio.";
        case settingsSubtitle: return "Praktische Voreinstellungen für die Offline-Arbeit.";
        case localEngine: return "Lokale Engine";
        case workspaceDiagnostics: return "Arbeitsbereich & Diagnose";
        case appearance: return "Erscheinungsbild";
        case language: return "Sprache";
        case systemTheme: return "Automatisch";
        case lightTheme: return "Hell";
        case darkTheme: return "Dunkel";
        // Language names here keep their own spelling and script. Writing Englisch would help
        // German readers but not someone looking for English in an interface they can't read.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Verarbeitung";
        case processingSubtitle:
            return "Die GPU-Auslagerung braucht eine unterstützte GPU; sonst läuft die Synthese auf der CPU.";
        // Hell and Dunkel are the lightTheme and darkTheme labels in their exact form, so the
        // three entries change together.
        case appearanceSubtitle: return "Wähle Hell, Dunkel oder folge dem Systemdesign.";
        case chooseLanguage: return "Sprache wählen";
        case searchLanguages: return "Sprachen nach Name, Land oder Code suchen…";
        case popularLanguages: return "Beliebt (Top 5)";
        case allLanguagesTitle: return "Alle Sprachen";
        case moreLanguages: return "Weitere Sprachen…";
        case close: return "Schließen";
        // "über 30" means more than 30 and is repeated in languagePickerSubtitle. Both are fixed
        // text, so a new figure has to be entered twice.
        case languageSubtitle: return "Wähle die Sprache der Oberfläche aus über 30 unterstützten Sprachen.";
        case openInStudio: return "Im Studio öffnen";
        case duplicateProject: return "Projekt duplizieren";
        case languagePickerSubtitle: return "Wähle aus über 30 unterstützten Sprachen oder suche unten";
        case languageUpdateNotice: return "Die Oberfläche wechselt sofort, sobald du eine Sprache wählst.";
        case noLanguagesMatch: return "Keine passende Sprache";
        // Helles and dunkles take their endings from the neuter noun Design. Joining the labels
        // Hell and Dunkel with that noun would give "Hell / Dunkel Design", which is wrong in
        // German, so this stays a text of its own.
        case toggleTheme: return "Helles / dunkles Design umschalten";
        // Returning nullptr and not an empty string lets a caller tell a key without an entry from
        // a text that is meant to be blank.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
