// Italian interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Looks up the Italian wording of an interface key with a single switch and hands back a pointer
// to constant text. Nothing is built, cached or copied during the call, so asking twice for the
// same key has no side effect and the caller has nothing to release. The result is nullptr when
// the key has no case, so this function reports a gap and leaves the choice of a substitute text
// to its caller.
const char* italian(Key key) {
    using enum Key;
    // Each case leaves the function by its own return, so no break is needed and control cannot
    // fall through into the next text.
    switch (key) {
        case studio: return "Studio vocale";
        case myVoices: return "Le mie voci";
        case history: return "Cronologia";
        case projects: return "Progetti";
        case exports: return "Esportazioni";
        case settings: return "Impostazioni";
        case recentProjects: return "Progetti recenti";
        case newProject: return "Nuovo progetto";
        case privateByDefault: return "Privato per impostazione predefinita";
        case voiceFilesStay: return "I file vocali restano su questo computer.";
        case storyTitle: return "La tua storia, con la tua voce.";
        // A take is called "ripresa" across this table, whereas "registrazione" is kept for the
        // recording a voice is cloned from. Keeping the two words apart stops the take labels from
        // being confused with the voice sample.
        case storySubtitle: return "Scrivi. Ascolta. Confronta ogni ripresa e scegli la tua preferita.";
        case ready: return "Pronto";
        case hidePlayer: return "Nascondi player";
        case showPlayer: return "Mostra player";
        case previewTake: return "Ascolta ripresa";
        // Cronologia is written with a capital because it names the entry labelled by history; the
        // two wordings have to stay the same.
        case previewTakePrompt: return "Genera un segmento o scegli una ripresa dalla Cronologia per ascoltarla.";
        case allHistory: return "Tutta la cronologia";
        case scriptPlaceholder: return "Scrivi o incolla qui il tuo copione…";
        case generateTake: return "Genera voce";
        case newTake: return "Nuova ripresa";
        case generateUnfinished: return "Genera incompleti";
        case addSegment: return "Aggiungi segmento";
        case deleteSegment: return "Elimina segmento…";
        case duplicateSegment: return "Duplica segmento";
        case moveUp: return "Sposta su";
        case moveDown: return "Sposta giù";
        case segmentTakes: return "Riprese del segmento";
        case fullHistory: return "Cronologia completa";
        case restoreScript: return "Ripristina copione e impostazioni dalla ripresa";
        case setAsActive: return "Imposta come ripresa attiva";
        case exportTakeWav: return "Esporta ripresa come WAV…";
        case exportTakeMp3: return "Esporta ripresa come MP3…";
        case showInFinder: return "Mostra nel gestore file";
        case moveToTrash: return "Sposta nel cestino…";
        case useTake: return "Usa";
        case voiceAndDelivery: return "Voce e interpretazione";
        case voiceProfile: return "Profilo vocale";
        case studioVoice: return "Voce dello studio";
        case addMyVoice: return "Aggiungi la mia voce";
        case deliveryNote: return "Nota di interpretazione · facoltativa";
        case deliveryPlaceholder: return "Calda, calma, senza fretta";
        case generationQuality: return "Qualità di generazione";
        case pauseBetweenSegments: return "Pausa tra i segmenti";
        case naturalGuidanceNote:
            return "Indicazioni in linguaggio naturale; il modello potrebbe non seguire ogni istruzione alla lettera.";
        case conditioningNote:
            // Both pieces form one string at compile time. The first ends in a space, so "singola
            // " and "registrazione." read as two words; trimming that space would show
            // "singolaregistrazione."
            return "Condizionamento zero-shot tramite prompt. L’IA riprende il tono e la cadenza da questa singola "
                   "registrazione.";
        case defaultStudioVoiceNote:
            // The range 10–25 s is advice inside the sentence. Nothing in this function measures a
            // recording, so changing the figures here alters only what the user reads.
            return "Voce predefinita dello studio. Aggiungi una tua registrazione pulita di 10–25 s per clonare "
                   "subito la tua voce.";
        // The three quality names are feminine to agree with "qualità", the noun used by
        // generationQuality. A new level should take the same ending.
        case quickQuality: return "Rapida";
        case balancedQuality: return "Bilanciata";
        case detailedQuality: return "Dettagliata";
        case myVoicesTitle: return "Una voce familiare, ogni volta.";
        case myVoicesSubtitle: return "Clonazione istantanea zero-shot da un riferimento · nessun addestramento.";
        case addVoiceButton: return "Aggiungi voce";
        case useInStudio: return "Usa nello studio";
        case transcriptAligned: return "Trascrizione allineata";
        case sampleOnly: return "Solo campione";
        case optimalLength: return "Durata ottimale";
        case localEngineReady: return "Motore locale pronto";
        case savedLocally: return "Salvato in locale";
        case queueIsClear: return "La coda è vuota";
        // This is the verb, for an action, while exports returns the noun "Esportazioni". They are
        // separate keys because Italian needs two different words.
        case exportAudio: return "Esporta";
        case settingsTitle: return "Il tuo computer. Il tuo studio.";
        case settingsSubtitle: return "Impostazioni pratiche per lavorare offline.";
        case localEngine: return "Motore locale";
        case workspaceDiagnostics: return "Spazio di lavoro e diagnostica";
        case appearance: return "Aspetto";
        case language: return "Lingua";
        // The theme names are masculine to agree with "tema", and appearanceSubtitle quotes Chiaro
        // and Scuro exactly as they are returned here.
        case systemTheme: return "Automatico";
        case lightTheme: return "Chiaro";
        case darkTheme: return "Scuro";
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Elaborazione";
        case processingSubtitle:
            return "Lo scaricamento su GPU richiede una GPU supportata; altrimenti la sintesi avviene sulla CPU.";
        case appearanceSubtitle: return "Scegli Chiaro, Scuro o segui il tema di sistema.";
        case chooseLanguage: return "Scegli la lingua";
        case searchLanguages: return "Cerca lingue per nome, paese o codice…";
        case popularLanguages: return "Popolari (Top 5)";
        case allLanguagesTitle: return "Tutte le lingue";
        case moreLanguages: return "Altre lingue…";
        case close: return "Chiudi";
        // The apostrophe is the typographic one, not the ASCII quote, as in the other Italian
        // sentences of this table. It takes more than one byte in UTF-8, so the file must keep its
        // encoding when saved.
        case languageSubtitle: return "Scegli la lingua dell’interfaccia tra oltre 30 lingue supportate.";
        case openInStudio: return "Apri nello studio";
        case duplicateProject: return "Duplica progetto";
        case languagePickerSubtitle: return "Scegli tra oltre 30 lingue supportate o cerca qui sotto";
        case languageUpdateNotice: return "L’interfaccia si aggiorna non appena selezioni una lingua.";
        case noLanguagesMatch: return "Nessuna lingua corrispondente";
        case toggleTheme: return "Alterna tema chiaro / scuro";
        // With a default present, compilers usually stay quiet about enumerators that have no
        // case. A newly added key therefore builds without complaint and comes back as nullptr.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
