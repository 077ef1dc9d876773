// Russian interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Finds the Russian text for an interface key in a switch whose cases return constant strings. The
// key is the only input and the pointer the only output, with no lookup structure or shared data
// behind them. The text is not owned by the caller and remains valid for the whole run. When the
// key has no case the function returns nullptr, so its result cannot be passed straight to code
// that expects a string.
const char* russian(Key key) {
    using enum Key;
    switch (key) {
        case studio: return "Голосовая студия";
        case myVoices: return "Мои голоса";
        // In UTF-8 each Cyrillic letter takes two bytes, so this seven-letter word is fourteen
        // bytes long. A buffer or width worked out from the byte length would be twice what the
        // letters suggest.
        case history: return "История";
        case projects: return "Проекты";
        case exports: return "Экспорт";
        case settings: return "Настройки";
        case recentProjects: return "Недавние проекты";
        case newProject: return "Новый проект";
        case privateByDefault: return "Конфиденциально по умолчанию";
        case voiceFilesStay: return "Голосовые файлы остаются на этом компьютере.";
        case storyTitle: return "Ваша история — вашим голосом.";
        // "Дубль" stands for a take throughout this table and "фрагмент" for a segment. New texts
        // should reuse both words so that the labels keep naming the same things.
        case storySubtitle: return "Пишите. Слушайте. Сравнивайте дубли и выбирайте лучший.";
        case ready: return "Готово";
        case hidePlayer: return "Скрыть плеер";
        case showPlayer: return "Показать плеер";
        case previewTake: return "Прослушать дубль";
        // The history label appears here in another grammatical case and in lower case, so a
        // search for its exact text will not find this sentence when the label is renamed.
        case previewTakePrompt: return "Сгенерируйте фрагмент или выберите дубль в истории, чтобы послушать.";
        case allHistory: return "Вся история";
        case scriptPlaceholder: return "Напишите или вставьте сценарий сюда…";
        case generateTake: return "Сгенерировать речь";
        case newTake: return "Новый дубль";
        case generateUnfinished: return "Сгенерировать незавершённые";
        case addSegment: return "Добавить фрагмент";
        case deleteSegment: return "Удалить фрагмент…";
        case duplicateSegment: return "Дублировать фрагмент";
        case moveUp: return "Переместить вверх";
        case moveDown: return "Переместить вниз";
        case segmentTakes: return "Дубли фрагмента";
        case fullHistory: return "Полная история";
        case restoreScript: return "Восстановить сценарий и настройки из дубля";
        case setAsActive: return "Сделать активным дублем";
        case exportTakeWav: return "Экспортировать дубль в WAV…";
        case exportTakeMp3: return "Экспортировать дубль в MP3…";
        case showInFinder: return "Показать в файловом менеджере";
        case moveToTrash: return "Переместить в корзину…";
        case useTake: return "Использовать";
        case voiceAndDelivery: return "Голос и подача";
        case voiceProfile: return "Голосовой профиль";
        case studioVoice: return "Голос студии";
        case addMyVoice: return "Добавить мой голос";
        case deliveryNote: return "Указание к подаче · необязательно";
        case deliveryPlaceholder: return "Тепло, спокойно, неторопливо";
        case generationQuality: return "Качество генерации";
        case pauseBetweenSegments: return "Пауза между фрагментами";
        case naturalGuidanceNote: return "Указания на естественном языке; модель может выполнять их не в точности.";
        case conditioningNote:
            return "Обусловливание zero-shot по образцу. ИИ перенимает тон и ритм речи из этой одной записи.";
        case defaultStudioVoiceNote:
            // The first piece ends in a space that separates "клонировать" from "голос." once the
            // compiler joins the two. A comma at the line break would still compile, but would
            // return only the last word.
            return "Стандартный голос студии. Добавьте свою чистую запись длиной 10–25 с, чтобы мгновенно клонировать "
                   "голос.";
        // The three quality levels are adverbs, which do not have to agree with a noun in gender.
        // A further level should use the same form.
        case quickQuality: return "Быстро";
        case balancedQuality: return "Сбалансированно";
        case detailedQuality: return "Детально";
        case myVoicesTitle: return "Знакомый голос — каждый раз.";
        case myVoicesSubtitle: return "Мгновенное клонирование zero-shot по образцу · без обучения.";
        case addVoiceButton: return "Добавить голос";
        case useInStudio: return "Использовать в студии";
        case transcriptAligned: return "Расшифровка выровнена";
        case sampleOnly: return "Только образец";
        case optimalLength: return "Оптимальная длина";
        case localEngineReady: return "Локальный движок готов";
        case savedLocally: return "Сохранено локально";
        case queueIsClear: return "Очередь пуста";
        // The verb is used for the action and the noun "Экспорт" for exports, so the right text
        // depends on asking for the right key.
        case exportAudio: return "Экспортировать";
        case settingsTitle: return "Ваш компьютер. Ваша студия.";
        case settingsSubtitle: return "Практичные настройки для работы офлайн.";
        case localEngine: return "Локальный движок";
        case workspaceDiagnostics: return "Рабочая область и диагностика";
        case appearance: return "Оформление";
        case language: return "Язык";
        case systemTheme: return "Авто";
        // Both theme names are feminine because they describe "тема".
        case lightTheme: return "Светлая";
        case darkTheme: return "Тёмная";
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Обработка";
        case processingSubtitle:
            return "Для разгрузки на GPU нужен поддерживаемый GPU; иначе синтез выполняется на CPU.";
        // The theme names are inflected to fit the sentence, so they differ from the labels above;
        // a renamed theme needs its form worked out here by hand.
        case appearanceSubtitle: return "Выберите светлую или тёмную тему либо тему системы.";
        case chooseLanguage: return "Выбор языка";
        case searchLanguages: return "Искать язык по названию, стране или коду…";
        case popularLanguages: return "Популярные (топ-5)";
        case allLanguagesTitle: return "Все языки";
        case moreLanguages: return "Другие языки…";
        case close: return "Закрыть";
        case languageSubtitle: return "Выберите язык интерфейса из более чем 30 поддерживаемых языков.";
        case openInStudio: return "Открыть в студии";
        case duplicateProject: return "Дублировать проект";
        case languagePickerSubtitle:
            // The figure 30 is also written in languageSubtitle, and both are constants that have
            // to be edited together.
            return "Выберите один из более чем 30 поддерживаемых языков или воспользуйтесь поиском ниже";
        case languageUpdateNotice: return "Интерфейс обновляется сразу после выбора языка.";
        case noLanguagesMatch: return "Подходящих языков нет";
        case toggleTheme: return "Переключить светлую / тёмную тему";
        // The default also ensures that the function returns a value for whatever key it is given;
        // without it, an unlisted key would run off the end, which is undefined behaviour.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
