// Traditional Chinese interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Looks up a key in a switch and returns the matching literal, or nullptr for keys without a case,
// among them openLibraryFolder, which chineseSimplified does cover. The wording can't be produced
// from chineseSimplified by converting characters: 项目列表 would become 項目列表, while this table says
// 專案列表. The same goes for segments (段落 here, 片段 there) and export (匯出 here, 导出 there). Both
// functions have the same signature and hold no state, so either can be called without setup.
const char* chineseTraditional(Key key) {
    using enum Key;
    // The order of the cases has no effect on the result, since the switch compares values; it
    // matches chineseSimplified, so the two tables can be read side by side. A key listed twice
    // would not compile.
    switch (key) {
        case studio: return "語音工作室";
        case myVoices: return "我的聲音";
        case history: return "生成紀錄";
        case projects: return "專案列表";
        case exports: return "匯出管理";
        case settings: return "偏好設定";
        case recentProjects: return "最近的專案";
        case newProject: return "新增專案";
        case privateByDefault: return "預設保護隱私";
        case voiceFilesStay: return "語音檔案始終保存在這台電腦上。";
        case storyTitle: return "你的故事，用你的聲音講述。";
        case storySubtitle: return "寫作，試聽，比較每一段錄音，挑選你最喜歡的。";
        // These two characters take six bytes in UTF-8, so strlen reports 6 with that encoding.
        // Byte length is no measure of characters or display width.
        case ready: return "就緒";
        case hidePlayer: return "隱藏播放器";
        case showPlayer: return "顯示播放器";
        case previewTake: return "試聽錄音";
        // Quotes the history label 生成紀錄 exactly, so a change to one needs the other.
        case previewTakePrompt: return "生成一個段落，或從生成紀錄中選擇一段錄音來試聽。";
        case allHistory: return "全部紀錄";
        case scriptPlaceholder: return "在此輸入或貼上你的腳本…";
        case generateTake: return "合成語音";
        case newTake: return "新錄音";
        case generateUnfinished: return "生成未完成的段落";
        case addSegment: return "新增段落";
        case deleteSegment: return "刪除段落…";
        case duplicateSegment: return "複製段落";
        case moveUp: return "上移";
        case moveDown: return "下移";
        case segmentTakes: return "段落錄音";
        case fullHistory: return "完整紀錄";
        case restoreScript: return "從錄音還原腳本與設定";
        case setAsActive: return "設為目前錄音";
        case exportTakeWav: return "將錄音匯出為 WAV…";
        case exportTakeMp3: return "將錄音匯出為 MP3…";
        case showInFinder: return "在檔案管理器中顯示";
        case moveToTrash: return "移到垃圾桶…";
        case useTake: return "使用";
        case voiceAndDelivery: return "聲音與演繹";
        case voiceProfile: return "聲音設定檔";
        case studioVoice: return "工作室聲音";
        case addMyVoice: return "新增我的聲音";
        case deliveryNote: return "演繹說明 · 選填";
        case deliveryPlaceholder: return "溫暖、平靜、從容";
        case generationQuality: return "生成品質";
        case pauseBetweenSegments: return "段落間停頓";
        case naturalGuidanceNote: return "自然語言指引；模型不一定會完全遵循每項指示。";
        case conditioningNote: return "零樣本提示條件生成。AI 會從這一段錄音中模仿語氣與節奏。";
        // The opening words are 預設 (default) followed by the studioVoice text 工作室聲音; keep the term
        // the same in both entries.
        case defaultStudioVoiceNote: return "預設工作室聲音。加入一段你自己的 10–25 秒乾淨錄音，即可立即複製聲音。";
        case quickQuality: return "快速";
        case balancedQuality: return "均衡";
        case detailedQuality: return "精細";
        case myVoicesTitle: return "熟悉的聲音，每一次。";
        case myVoicesSubtitle: return "即時零樣本參考複製 · 無需訓練。";
        case addVoiceButton: return "新增聲音";
        case useInStudio: return "在工作室中使用";
        case transcriptAligned: return "文字稿已對齊";
        case sampleOnly: return "僅樣本";
        case optimalLength: return "長度理想";
        case localEngineReady: return "本機引擎已就緒";
        case savedLocally: return "已儲存在本機";
        case queueIsClear: return "佇列已清空";
        case exportAudio: return "匯出";
        case settingsTitle: return "你的電腦，你的工作室。";
        case settingsSubtitle: return "適合離線工作的實用預設值。";
        case localEngine: return "本機引擎";
        case workspaceDiagnostics: return "工作區與診斷";
        case appearance: return "外觀";
        case language: return "語言";
        // The label says automatic, while appearanceSubtitle words the same choice as following
        // the system theme.
        case systemTheme: return "自動";
        case lightTheme: return "淺色";
        case darkTheme: return "深色";
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "處理";
        case processingSubtitle: return "GPU 加速需要受支援的 GPU；否則將在 CPU 上合成。";
        case appearanceSubtitle: return "選擇淺色、深色，或跟隨系統主題。";
        case chooseLanguage: return "選擇語言";
        case searchLanguages: return "依名稱、國家或代碼搜尋語言…";
        // The 5 is part of the text and is not computed; a different number of entries needs a new
        // string here.
        case popularLanguages: return "熱門（前 5 名）";
        case allLanguagesTitle: return "所有語言";
        case moreLanguages: return "更多語言…";
        case close: return "關閉";
        case languageSubtitle: return "從 30 多種支援的語言中選擇介面顯示語言。";
        case openInStudio: return "在工作室中開啟";
        case duplicateProject: return "複製專案";
        case languagePickerSubtitle: return "從 30 多種支援的語言中選擇，或在下方搜尋";
        case languageUpdateNotice: return "選擇語言後介面會立即更新。";
        case noLanguagesMatch: return "沒有符合的語言";
        case toggleTheme: return "切換淺色 / 深色主題";
        // Reached by keys without a case above and by values that match no enumerator.
        // Constructing a std::string from this nullptr is undefined behaviour, so the test has to
        // come first.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
