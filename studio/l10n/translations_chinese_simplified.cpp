// Simplified Chinese interface texts for the keys up to openLibraryFolder.
#include "l10n/tables.h"

namespace L10n::Tables {

// Maps one interface key to a string literal through a single switch, and gives nullptr for a key
// without a case. Callers must test for nullptr before treating the result as text: it means that
// this table has no entry, not that the entry is empty. The literals have static storage duration,
// so the pointer stays valid until the program ends and must not be freed. The function reads and
// writes no state, so calls can come in any order.
const char* chineseSimplified(Key key) {
    using enum Key;
    // The using enum line (C++20) lets the labels drop the Key:: prefix. Within this function,
    // short enumerators such as close and ready therefore hide functions or variables of the same
    // name from outer scopes.
    switch (key) {
        case studio: return "语音工作室";
        case myVoices: return "我的音色";
        case history: return "生成历史";
        case projects: return "项目列表";
        case exports: return "导出管理";
        case settings: return "偏好设置";
        case recentProjects: return "最近的项目";
        case newProject: return "新建项目";
        case privateByDefault: return "默认保护隐私";
        case voiceFilesStay: return "语音文件始终保存在这台电脑上。";
        case storyTitle: return "你的故事，用你的声音讲述。";
        case storySubtitle: return "写作，试听，比较每一条录音，挑选你最满意的。";
        case ready: return "就绪";
        case hidePlayer: return "隐藏播放器";
        case showPlayer: return "显示播放器";
        case previewTake: return "试听录音";
        // 生成历史 repeats the text of history word for word; rename both together, or the prompt
        // sends the reader to a label that no longer exists.
        case previewTakePrompt: return "生成一个片段，或从生成历史中选择一条录音来试听。";
        case allHistory: return "全部历史";
        case scriptPlaceholder: return "在此输入或粘贴你的脚本…";
        case generateTake: return "合成语音";
        case newTake: return "新录音";
        case generateUnfinished: return "生成未完成的片段";
        case addSegment: return "添加片段";
        case deleteSegment: return "删除片段…";
        case duplicateSegment: return "复制片段";
        case moveUp: return "上移";
        case moveDown: return "下移";
        case segmentTakes: return "片段录音";
        case fullHistory: return "完整历史";
        case restoreScript: return "从录音恢复脚本和设置";
        case setAsActive: return "设为当前录音";
        case exportTakeWav: return "将录音导出为 WAV…";
        case exportTakeMp3: return "将录音导出为 MP3…";
        case showInFinder: return "在文件管理器中显示";
        case moveToTrash: return "移到回收站…";
        case useTake: return "使用";
        case voiceAndDelivery: return "音色与演绎";
        case voiceProfile: return "音色档案";
        case studioVoice: return "工作室音色";
        case addMyVoice: return "添加我的声音";
        case deliveryNote: return "演绎说明 · 可选";
        case deliveryPlaceholder: return "温暖、平静、从容";
        case generationQuality: return "生成质量";
        case pauseBetweenSegments: return "片段间停顿";
        case naturalGuidanceNote: return "自然语言指导；模型不一定会严格遵循每条指令。";
        case conditioningNote: return "零样本提示条件生成。AI 会从这一段录音中模仿语气和节奏。";
        // The range 10–25 is plain text, not filled in from a setting, so a new recommended length
        // has to be edited by hand in the tables that have this entry.
        case defaultStudioVoiceNote: return "默认工作室音色。添加一段你自己的 10–25 秒干净录音，即可立即克隆声音。";
        case quickQuality: return "快速";
        case balancedQuality: return "均衡";
        case detailedQuality: return "精细";
        case myVoicesTitle: return "熟悉的声音，每一次。";
        case myVoicesSubtitle: return "即时零样本参考克隆 · 无需训练。";
        case addVoiceButton: return "添加声音";
        case useInStudio: return "在工作室中使用";
        case transcriptAligned: return "文本已对齐";
        case sampleOnly: return "仅样本";
        case optimalLength: return "长度理想";
        case localEngineReady: return "本地引擎已就绪";
        case savedLocally: return "已保存在本地";
        case queueIsClear: return "队列已清空";
        case exportAudio: return "导出";
        case settingsTitle: return "你的电脑，你的工作室。";
        case settingsSubtitle: return "适合离线工作的实用默认设置。";
        case localEngine: return "本地引擎";
        case workspaceDiagnostics: return "工作区与诊断";
        case appearance: return "外观";
        case language: return "语言";
        case systemTheme: return "自动";
        case lightTheme: return "浅色";
        case darkTheme: return "深色";
        // This entry and the next keep the language's own name and script, so readers can find
        // theirs even when the rest of the interface is in Chinese.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "处理";
        case processingSubtitle: return "GPU 加速需要受支持的 GPU；否则将在 CPU 上合成。";
        case appearanceSubtitle: return "选择浅色、深色，或跟随系统主题。";
        case chooseLanguage: return "选择语言";
        case searchLanguages: return "按名称、国家或代码搜索语言…";
        case popularLanguages: return "热门（前 5 名）";
        case allLanguagesTitle: return "所有语言";
        case moreLanguages: return "更多语言…";
        case close: return "关闭";
        // The number 30 is fixed in the text here and again in languagePickerSubtitle; a new count
        // must reach both.
        case languageSubtitle: return "从 30 多种支持的语言中选择界面显示语言。";
        case openInStudio: return "在工作室中打开";
        case duplicateProject: return "复制项目";
        case languagePickerSubtitle: return "从 30 多种支持的语言中选择，或在下方搜索";
        case languageUpdateNotice: return "选择语言后界面会立即更新。";
        case noLanguagesMatch: return "没有匹配的语言";
        case toggleTheme: return "切换浅色 / 深色主题";
        case openLibraryFolder: return "打开本地音频文件夹";
        // Having a default also silences the usual GCC and Clang warning about unhandled
        // enumerators (-Wswitch), so a newly added key without a case compiles quietly and yields
        // nullptr.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
