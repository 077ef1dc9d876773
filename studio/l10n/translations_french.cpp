// French interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Turns a key into French text by one switch; keys outside the list give nullptr, which the caller
// must handle. Texts are stored as whole phrases because French words must agree: Équilibrée and
// Détaillée are feminine to match Qualité in generationQuality, and Populaires is plural for
// langues. When a noun changes, look for adjectives in other entries that depend on it. Some long
// texts are written as adjacent literals, which the compiler joins, so the caller still gets one
// string.
const char* french(Key key) {
    using enum Key;
    switch (key) {
        case studio: return "Studio vocal";
        case myVoices: return "Mes voix";
        case history: return "Historique";
        case projects: return "Projets";
        case exports: return "Exportations";
        case settings: return "Paramètres";
        case recentProjects: return "Projets récents";
        case newProject: return "Nouveau projet";
        case privateByDefault: return "Privé par défaut";
        case voiceFilesStay: return "Les fichiers vocaux restent sur cet ordinateur.";
        case storyTitle: return "Votre histoire, avec votre voix.";
        case storySubtitle: return "Écrivez. Écoutez. Comparez chaque prise et choisissez votre préférée.";
        // Four letters, but five bytes in UTF-8 when ê is a single code point, so a buffer sized
        // by counting letters would be too small.
        case ready: return "Prêt";
        case hidePlayer: return "Masquer le lecteur";
        case showPlayer: return "Afficher le lecteur";
        case previewTake: return "Écouter la prise";
        // Names the history label in running text, in lower case and after an article, so a search
        // for the capitalised Historique misses it. The apostrophes in this table are the curly ’,
        // and a search with the straight ASCII one finds nothing.
        case previewTakePrompt: return "Générez un segment ou choisissez une prise dans l’historique pour l’écouter.";
        case allHistory: return "Tout l’historique";
        case scriptPlaceholder: return "Écrivez ou collez votre script ici…";
        case generateTake: return "Générer la voix";
        case newTake: return "Nouvelle prise";
        case generateUnfinished: return "Générer les segments inachevés";
        case addSegment: return "Ajouter un segment";
        case deleteSegment: return "Supprimer le segment…";
        case duplicateSegment: return "Dupliquer le segment";
        case moveUp: return "Monter";
        case moveDown: return "Descendre";
        case segmentTakes: return "Prises du segment";
        case fullHistory: return "Historique complet";
        case restoreScript: return "Restaurer le script et les réglages depuis la prise";
        case setAsActive: return "Définir comme prise active";
        case exportTakeWav: return "Exporter la prise en WAV…";
        case exportTakeMp3: return "Exporter la prise en MP3…";
        // The key name mentions Finder, but the text says file manager, which fits any desktop
        // platform. Translate from the existing texts, not from the key names.
        case showInFinder: return "Afficher dans le gestionnaire de fichiers";
        case moveToTrash: return "Placer dans la corbeille…";
        case useTake: return "Utiliser";
        case voiceAndDelivery: return "Voix et interprétation";
        case voiceProfile: return "Profil vocal";
        case studioVoice: return "Voix du studio";
        case addMyVoice: return "Ajouter ma voix";
        case deliveryNote: return "Note d’interprétation · facultatif";
        case deliveryPlaceholder: return "Chaleureux, calme, posé";
        case generationQuality: return "Qualité de génération";
        case pauseBetweenSegments: return "Pause entre les segments";
        case naturalGuidanceNote:
            // The space before the semicolon is French usage, as in processingSubtitle, and should
            // stay.
            return "Consignes en langage naturel ; le modèle peut ne pas suivre chaque instruction à la lettre.";
        case conditioningNote:
            // Adjacent literals are joined with nothing between them, so the trailing space
            // matters: "unique " and "enregistrement." give "unique enregistrement.", and without
            // the space they would give "uniqueenregistrement.".
            return "Conditionnement zero-shot par invite. L’IA reprend le ton et le rythme de cet unique "
                   "enregistrement.";
        case defaultStudioVoiceNote:
            // The break falls after "la cloner ", whose last space separates it from
            // "instantanément.". The 10–25 s range is fixed text, so check it here if the
            // recommended recording length changes.
            return "Voix de studio par défaut. Ajoutez un enregistrement net de 10–25 s de votre voix pour la cloner "
                   "instantanément.";
        case quickQuality: return "Rapide";
        case balancedQuality: return "Équilibrée";
        case detailedQuality: return "Détaillée";
        case myVoicesTitle: return "Une voix familière, à chaque fois.";
        case myVoicesSubtitle: return "Clonage instantané zero-shot à partir d’une référence · sans entraînement.";
        case addVoiceButton: return "Ajouter une voix";
        case useInStudio: return "Utiliser dans le studio";
        case transcriptAligned: return "Transcription alignée";
        case sampleOnly: return "Échantillon seul";
        case optimalLength: return "Durée idéale";
        case localEngineReady: return "Moteur local prêt";
        case savedLocally: return "Enregistré localement";
        // File is the French word for a queue here, not a document, and it is feminine.
        case queueIsClear: return "File d’attente vide";
        // A verb, unlike the noun Exportations returned for exports, so the two keys can't stand
        // in for each other.
        case exportAudio: return "Exporter";
        case settingsTitle: return "Votre ordinateur. Votre studio.";
        case settingsSubtitle: return "Des réglages par défaut pratiques pour travailler hors ligne.";
        case localEngine: return "Moteur local";
        case workspaceDiagnostics: return "Espace de travail et diagnostics";
        case appearance: return "Apparence";
        case language: return "Langue";
        case systemTheme: return "Automatique";
        case lightTheme: return "Clair";
        case darkTheme: return "Sombre";
        // English and the Myanmar name after it are left untranslated, so that someone who can't
        // read French still recognises their language.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Traitement";
        case processingSubtitle:
            return "Le déchargement sur GPU nécessite un GPU compatible ; sinon, la synthèse s’exécute sur le CPU.";
        // Clair and Sombre repeat the lightTheme and darkTheme labels with their capitals, which
        // marks them as option names; rename them together.
        case appearanceSubtitle: return "Choisissez Clair, Sombre ou suivez le thème du système.";
        case chooseLanguage: return "Choisir la langue";
        case searchLanguages: return "Rechercher une langue par nom, pays ou code…";
        case popularLanguages: return "Populaires (Top 5)";
        case allLanguagesTitle: return "Toutes les langues";
        case moreLanguages: return "Plus de langues…";
        case close: return "Fermer";
        case languageSubtitle: return "Choisissez la langue de l’interface parmi plus de 30 langues prises en charge.";
        case openInStudio: return "Ouvrir dans le studio";
        case duplicateProject: return "Dupliquer le projet";
        case languagePickerSubtitle:
            // Says "plus de 30", as languageSubtitle does; the figure is typed into both texts and
            // does not follow the real number of languages.
            return "Choisissez parmi plus de 30 langues prises en charge ou recherchez ci-dessous";
        case languageUpdateNotice: return "L’interface change dès que vous choisissez une langue.";
        case noLanguagesMatch: return "Aucune langue ne correspond";
        // The adjectives are in lower case because they stand inside a phrase, and masculine to
        // agree with thème. A noun of the other gender would need claire in place of clair.
        case toggleTheme: return "Basculer entre thème clair / sombre";
        // A key added to Key but not to this switch lands here without a compile error, so the gap
        // shows up as nullptr at run time.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
