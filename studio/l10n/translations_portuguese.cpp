// Portuguese interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Gives the Portuguese wording for an interface key by running it through a switch of constant
// strings. There is no table to load and no state to prepare, so the first call works like later
// ones. The returned text lives as long as the program and is shared by callers asking for the
// same key, so it is read-only. If the key has no case the answer is nullptr, and the caller has
// to deal with that before showing anything.
const char* portuguese(Key key) {
    using enum Key;
    switch (key) {
        case studio: return "Estúdio de voz";
        case myVoices: return "Minhas vozes";
        case history: return "Histórico";
        case projects: return "Projetos";
        case exports: return "Exportações";
        case settings: return "Configurações";
        case recentProjects: return "Projetos recentes";
        case newProject: return "Novo projeto";
        case privateByDefault: return "Privado por padrão";
        // The vocabulary is Brazilian, as in "arquivos" here and "Excluir" and "gerenciador"
        // below. New entries should follow it, because European Portuguese uses other words for
        // these.
        case voiceFilesStay: return "Os arquivos de voz ficam neste computador.";
        case storyTitle: return "Sua história, na sua voz.";
        // "Take" is kept as a masculine loanword, which is why the sentence ends in "o seu
        // favorito" and newTake reads "Novo take".
        case storySubtitle: return "Escreva. Ouça. Compare cada take e escolha o seu favorito.";
        case ready: return "Pronto";
        case hidePlayer: return "Ocultar player";
        case showPlayer: return "Mostrar player";
        case previewTake: return "Ouvir take";
        // Histórico keeps its capital because it refers to the entry labelled by history, and it
        // has to match that text.
        case previewTakePrompt: return "Gere um segmento ou escolha um take no Histórico para ouvir.";
        case allHistory: return "Todo o histórico";
        case scriptPlaceholder: return "Escreva ou cole seu roteiro aqui…";
        case generateTake: return "Gerar voz";
        case newTake: return "Novo take";
        case generateUnfinished: return "Gerar pendentes";
        case addSegment: return "Adicionar segmento";
        case deleteSegment: return "Excluir segmento…";
        case duplicateSegment: return "Duplicar segmento";
        case moveUp: return "Mover para cima";
        case moveDown: return "Mover para baixo";
        case segmentTakes: return "Takes do segmento";
        case fullHistory: return "Histórico completo";
        case restoreScript: return "Restaurar roteiro e configurações do take";
        case setAsActive: return "Definir como take ativo";
        case exportTakeWav: return "Exportar take como WAV…";
        case exportTakeMp3: return "Exportar take como MP3…";
        case showInFinder: return "Mostrar no gerenciador de arquivos";
        case moveToTrash: return "Mover para a lixeira…";
        case useTake: return "Usar";
        case voiceAndDelivery: return "Voz e interpretação";
        case voiceProfile: return "Perfil de voz";
        case studioVoice: return "Voz do estúdio";
        case addMyVoice: return "Adicionar minha voz";
        case deliveryNote: return "Nota de interpretação · opcional";
        // The adjectives are feminine since they describe "voz"; a reworded example should keep
        // that agreement.
        case deliveryPlaceholder: return "Calorosa, calma, sem pressa";
        case generationQuality: return "Qualidade da geração";
        case pauseBetweenSegments: return "Pausa entre segmentos";
        case naturalGuidanceNote:
            return "Orientação em linguagem natural; o modelo pode não seguir cada instrução exatamente.";
        case conditioningNote:
            return "Condicionamento por prompt zero-shot. A IA copia o tom e a cadência desta única gravação.";
        case defaultStudioVoiceNote:
            // The break falls inside the phrase "na hora", so the space after "na" must stay: the
            // joined text ends in "voz na hora.", and without the space it would end in "voz
            // nahora."
            return "Voz padrão do estúdio. Adicione sua própria gravação limpa de 10–25 s para clonar sua voz na "
                   "hora.";
        // The quality names agree with the feminine "qualidade", while the theme names further
        // down are masculine to agree with "tema". An ending should not be copied from one group
        // to the other.
        case quickQuality: return "Rápida";
        case balancedQuality: return "Equilibrada";
        case detailedQuality: return "Detalhada";
        case myVoicesTitle: return "Uma voz familiar, sempre.";
        case myVoicesSubtitle: return "Clonagem instantânea zero-shot a partir de uma referência · sem treinamento.";
        case addVoiceButton: return "Adicionar voz";
        case useInStudio: return "Usar no estúdio";
        case transcriptAligned: return "Transcrição alinhada";
        case sampleOnly: return "Somente amostra";
        case optimalLength: return "Duração ideal";
        case localEngineReady: return "Motor local pronto";
        case savedLocally: return "Salvo localmente";
        case queueIsClear: return "A fila está vazia";
        // Here the verb labels an action, and exports holds the noun "Exportações", so the two
        // keys are not interchangeable.
        case exportAudio: return "Exportar";
        case settingsTitle: return "Seu computador. Seu estúdio.";
        case settingsSubtitle: return "Padrões práticos para trabalhar offline.";
        case localEngine: return "Motor local";
        case workspaceDiagnostics: return "Espaço de trabalho e diagnóstico";
        case appearance: return "Aparência";
        case language: return "Idioma";
        case systemTheme: return "Automático";
        case lightTheme: return "Claro";
        case darkTheme: return "Escuro";
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Processamento";
        case processingSubtitle:
            return "O descarregamento na GPU requer uma GPU compatível; caso contrário, a síntese roda na CPU.";
        // Claro and Escuro are quoted from lightTheme and darkTheme, and must be kept equal to
        // them.
        case appearanceSubtitle: return "Escolha Claro, Escuro ou siga o tema do sistema.";
        case chooseLanguage: return "Escolher idioma";
        case searchLanguages: return "Pesquisar idiomas por nome, país ou código…";
        case popularLanguages: return "Populares (Top 5)";
        case allLanguagesTitle: return "Todos os idiomas";
        case moreLanguages: return "Mais idiomas…";
        case close: return "Fechar";
        // "Mais de 30" is fixed wording repeated in languagePickerSubtitle. Editing only one of
        // them would leave two different claims about the same list.
        case languageSubtitle: return "Escolha o idioma da interface entre mais de 30 idiomas compatíveis.";
        case openInStudio: return "Abrir no estúdio";
        case duplicateProject: return "Duplicar projeto";
        case languagePickerSubtitle: return "Escolha entre mais de 30 idiomas compatíveis ou pesquise abaixo";
        case languageUpdateNotice: return "A interface muda assim que você seleciona um idioma.";
        case noLanguagesMatch: return "Nenhum idioma corresponde";
        case toggleTheme: return "Alternar tema claro / escuro";
        // A key added to the enum but not to this switch arrives here, so the build still succeeds
        // and the gap shows only as a null result at run time.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
