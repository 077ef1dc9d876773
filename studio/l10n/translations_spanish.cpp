// Spanish interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Maps an interface key to its Spanish text through a single switch and returns a pointer to a
// string literal. The literal lives as long as the program, so a caller may keep the pointer but
// must neither free it nor write through it. A key without a case yields nullptr, which has to be
// checked before the result is used as a string. The function reads and writes no shared state, so
// calls may come in any order and from several threads at once.
const char* spanish(Key key) {
    using enum Key;
    // A key listed twice fails to compile, but a key left out does not. The default branch covers
    // it, and compilers that warn about incomplete enum switches usually stay silent once a
    // default exists.
    switch (key) {
        case studio: return "Estudio de voz";
        case myVoices: return "Mis voces";
        case history: return "Historial";
        case projects: return "Proyectos";
        // A noun, while exportAudio below is the verb "Exportar". The two keys stay separate even
        // though some languages use one word for both.
        case exports: return "Exportaciones";
        case settings: return "Ajustes";
        case recentProjects: return "Proyectos recientes";
        case newProject: return "Nuevo proyecto";
        case privateByDefault: return "Privado por defecto";
        case voiceFilesStay: return "Los archivos de voz se quedan en este ordenador.";
        case storyTitle: return "Tu historia, con tu voz.";
        case storySubtitle: return "Escribe. Escucha. Compara cada toma y elige tu favorita.";
        case ready: return "Listo";
        case hidePlayer: return "Ocultar reproductor";
        case showPlayer: return "Mostrar reproductor";
        case previewTake: return "Escuchar toma";
        // Repeats the text of the history key, "Historial". Nothing inserts one text into the
        // other, so renaming that label means editing this sentence as well.
        case previewTakePrompt: return "Genera un segmento o elige una toma del Historial para escucharla.";
        case allHistory: return "Todo el historial";
        case scriptPlaceholder: return "Escribe o pega tu guion aquí…";
        case generateTake: return "Generar voz";
        case newTake: return "Nueva toma";
        case generateUnfinished: return "Generar pendientes";
        case addSegment: return "Añadir segmento";
        case deleteSegment: return "Eliminar segmento…";
        case duplicateSegment: return "Duplicar segmento";
        case moveUp: return "Subir";
        case moveDown: return "Bajar";
        case segmentTakes: return "Tomas del segmento";
        case fullHistory: return "Historial completo";
        case restoreScript: return "Restaurar guion y ajustes desde la toma";
        case setAsActive: return "Establecer como toma activa";
        case exportTakeWav: return "Exportar toma como WAV…";
        case exportTakeMp3: return "Exportar toma como MP3…";
        // The key mentions Finder, but the text says "file manager", which reads correctly on any
        // desktop platform.
        case showInFinder: return "Mostrar en el gestor de archivos";
        case moveToTrash: return "Mover a la papelera…";
        case useTake: return "Usar";
        case voiceAndDelivery: return "Voz e interpretación";
        case voiceProfile: return "Perfil de voz";
        case studioVoice: return "Voz de estudio";
        case addMyVoice: return "Añadir mi voz";
        case deliveryNote: return "Nota de interpretación · opcional";
        case deliveryPlaceholder: return "Cálida, tranquila, pausada";
        case generationQuality: return "Calidad de generación";
        case pauseBetweenSegments: return "Pausa entre segmentos";
        // Adjacent literals are joined with nothing between them, so the space that ends the first
        // piece is needed: "de la " and "letra." become "de la letra."; without it the result
        // would read "laletra."
        case naturalGuidanceNote:
            return "Indicaciones en lenguaje natural; es posible que el modelo no siga cada instrucción al pie de la "
                   "letra.";
        case conditioningNote:
            return "Condicionamiento por indicación zero-shot. La IA copia el tono y la cadencia de esta única "
                   "grabación.";
        // The range of 10–25 s is plain text, not a value filled in at run time. If the
        // recommended length changes, this sentence has to be edited by hand.
        case defaultStudioVoiceNote:
            return "Voz de estudio predeterminada. Añade tu propia grabación limpia de 10–25 s para clonar tu voz al "
                   "instante.";
        case quickQuality: return "Rápida";
        case balancedQuality: return "Equilibrada";
        case detailedQuality: return "Detallada";
        case myVoicesTitle: return "Una voz familiar, siempre.";
        case myVoicesSubtitle: return "Clonación instantánea zero-shot a partir de una referencia · sin entrenamiento.";
        case addVoiceButton: return "Añadir voz";
        case useInStudio: return "Usar en el estudio";
        case transcriptAligned: return "Transcripción alineada";
        case sampleOnly: return "Solo muestra";
        case optimalLength: return "Duración óptima";
        case localEngineReady: return "Motor local listo";
        case savedLocally: return "Guardado localmente";
        case queueIsClear: return "La cola está vacía";
        case exportAudio: return "Exportar";
        case settingsTitle: return "Tu ordenador. Tu estudio.";
        case settingsSubtitle: return "Valores prácticos para trabajar sin conexión.";
        case localEngine: return "Motor local";
        case workspaceDiagnostics: return "Espacio de trabajo y diagnóstico";
        case appearance: return "Apariencia";
        case language: return "Idioma";
        case systemTheme: return "Automático";
        case lightTheme: return "Claro";
        case darkTheme: return "Oscuro";
        // This name and the Burmese one below are not translated. Readers can then recognise their
        // own language even when the rest of the interface is in Spanish.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Procesamiento";
        case processingSubtitle:
            return "La descarga en GPU requiere una GPU compatible; si no, la síntesis se ejecuta en la CPU.";
        // Uses the exact words of lightTheme and darkTheme, "Claro" and "Oscuro", so the three
        // texts should change together.
        case appearanceSubtitle: return "Elige Claro, Oscuro o sigue el tema del sistema.";
        case chooseLanguage: return "Elegir idioma";
        case searchLanguages: return "Buscar idiomas por nombre, país o código…";
        // The 5 is part of the text, so a list of another length needs a new label.
        case popularLanguages: return "Populares (Top 5)";
        case allLanguagesTitle: return "Todos los idiomas";
        case moreLanguages: return "Más idiomas…";
        case close: return "Cerrar";
        // "Más de 30" is repeated in languagePickerSubtitle; both must be updated if the number of
        // languages falls to 30 or below.
        case languageSubtitle: return "Elige el idioma de la interfaz entre más de 30 idiomas disponibles.";
        case openInStudio: return "Abrir en el estudio";
        case duplicateProject: return "Duplicar proyecto";
        case languagePickerSubtitle: return "Elige entre más de 30 idiomas disponibles o busca abajo";
        case languageUpdateNotice: return "La interfaz se actualiza en cuanto eliges un idioma.";
        case noLanguagesMatch: return "Ningún idioma coincide";
        case toggleTheme: return "Cambiar tema claro / oscuro";
        // Reached, for example, by openLibraryFolder, which the Thai and Vietnamese tables
        // translate and this one does not. Returning nullptr rather than "" lets a caller tell a
        // missing text from an empty one.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
