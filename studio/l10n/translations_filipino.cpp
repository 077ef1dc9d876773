// Filipino interface texts for the keys up to moveDown, and useTake.
#include "l10n/tables.h"

namespace L10n::Tables {

// Covers a small part of the keys: the switch returns a literal for those it lists and nullptr for
// the rest. A caller will therefore meet nullptr here for keys that the fuller tables answer, such
// as settingsTitle or close, and needs another source of text for them. The literals last until
// the program ends, and nothing has to be set up first.
const char* filipino(Key key) {
    using enum Key;
    switch (key) {
        case studio: return "Voice Studio";
        case myVoices: return "Mga Boses Ko";
        case history: return "Kasaysayan";
        case projects: return "Mga Proyekto";
        case exports: return "Mga Na-export";
        case settings: return "Mga Setting";
        case recentProjects: return "Mga kamakailang proyekto";
        case newProject: return "Bagong proyekto";
        case privateByDefault: return "Pribado bilang default";
        case voiceFilesStay: return "Nananatili sa computer na ito ang mga voice file.";
        case storyTitle: return "Ang kuwento mo, sa sarili mong boses.";
        case storySubtitle: return "Sumulat. Makinig. Ikumpara ang bawat take at piliin ang paborito mo.";
        case ready: return "Handa na";
        case hidePlayer: return "Itago ang player";
        case showPlayer: return "Ipakita ang player";
        case previewTake: return "I-preview ang take";
        // Kasaysayan, with its capital, is the history label quoted inside the sentence; keep the
        // two the same.
        case previewTakePrompt: return "Bumuo ng segment o pumili ng take mula sa Kasaysayan para pakinggan.";
        case allHistory: return "Buong kasaysayan";
        case scriptPlaceholder: return "Isulat o i-paste dito ang iyong script…";
        case generateTake: return "Bumuo ng boses";
        case newTake: return "Bagong take";
        case generateUnfinished: return "Buuin ang mga hindi pa tapos";
        case addSegment: return "Magdagdag ng segment";
        case deleteSegment: return "Burahin ang Segment…";
        case duplicateSegment: return "I-duplicate ang Segment";
        case moveUp: return "Ilipat Pataas";
        case moveDown: return "Ilipat Pababa";
        // The list jumps from moveDown to useTake. The keys that stand between them in the fuller
        // tables, such as segmentTakes and setAsActive, end in default.
        case useTake: return "Gamitin";
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
