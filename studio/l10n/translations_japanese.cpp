// Japanese interface texts for the keys up to openLibraryFolder.
#include "l10n/tables.h"

namespace L10n::Tables {

// Selects the Japanese text for an interface key and returns it as a pointer to a literal with
// static lifetime. The whole table is one switch, so the result depends on the key alone, and
// neither set-up nor clean-up is needed around a call. Keys without a case end in nullptr, which a
// caller must check for before measuring or drawing the text.
const char* japanese(Key key) {
    using enum Key;
    switch (key) {
        case studio: return "スタジオ";
        case myVoices: return "マイボイス";
        case history: return "履歴";
        case projects: return "プロジェクト";
        case exports: return "書き出し";
        // Lengths count bytes, not characters: in UTF-8 this two-character label takes six bytes,
        // so cutting a text at a byte limit can split a character.
        case settings: return "設定";
        case recentProjects: return "最近のプロジェクト";
        case newProject: return "新規プロジェクト";
        case privateByDefault: return "標準でプライベート";
        case voiceFilesStay: return "音声ファイルはこのコンピューターから出ません。";
        case storyTitle: return "あなたの物語を、あなたの声で。";
        case storySubtitle: return "書いて、聴いて、すべてのテイクを比べてお気に入りを選びましょう。";
        case ready: return "準備完了";
        case hidePlayer: return "プレーヤーを隠す";
        case showPlayer: return "プレーヤーを表示";
        case previewTake: return "テイクを試聴";
        // The word 履歴 points to the label returned for history, so both must be reworded together.
        case previewTakePrompt: return "セグメントを生成するか、履歴からテイクを選んで試聴してください。";
        case allHistory: return "すべての履歴";
        case scriptPlaceholder: return "ここに台本を入力または貼り付け…";
        case generateTake: return "音声を生成";
        case newTake: return "新しいテイク";
        case generateUnfinished: return "未完了分を生成";
        case addSegment: return "セグメントを追加";
        case deleteSegment: return "セグメントを削除…";
        case duplicateSegment: return "セグメントを複製";
        case moveUp: return "上へ移動";
        case moveDown: return "下へ移動";
        case segmentTakes: return "セグメントのテイク";
        case fullHistory: return "全履歴";
        case restoreScript: return "テイクから台本と設定を復元";
        case setAsActive: return "使用中のテイクに設定";
        // The spaces around WAV belong to the wording. This table sets Latin letters and digits
        // off from Japanese text in the same way in the GPU and "30 以上" sentences.
        case exportTakeWav: return "テイクを WAV で書き出し…";
        case exportTakeMp3: return "テイクを MP3 で書き出し…";
        case showInFinder: return "ファイルマネージャーで表示";
        case moveToTrash: return "ゴミ箱に入れる…";
        case useTake: return "使用";
        case voiceAndDelivery: return "声と話し方";
        case voiceProfile: return "ボイスプロファイル";
        case studioVoice: return "スタジオボイス";
        case addMyVoice: return "自分の声を追加";
        case deliveryNote: return "話し方のメモ · 任意";
        case deliveryPlaceholder: return "温かく、穏やかに、ゆったりと";
        case generationQuality: return "生成品質";
        case pauseBetweenSegments: return "セグメント間のポーズ";
        case naturalGuidanceNote: return "自然な言葉での指示です。モデルがすべての指示に正確に従うとは限りません。";
        case conditioningNote: return "ゼロショットのプロンプト条件付け。AI がこの 1 本の録音から声のトーンとリズムを再現します。";
        // Kept as one literal. If it were split over two lines, the pieces would join directly,
        // and no space should be added at the break because Japanese does not put spaces between
        // words.
        case defaultStudioVoiceNote: return "標準のスタジオボイスです。10–25 秒のクリアな録音を追加すると、すぐに声をクローンできます。";
        case quickQuality: return "高速";
        case balancedQuality: return "バランス";
        case detailedQuality: return "高精細";
        case myVoicesTitle: return "いつでも、聞き慣れた声を。";
        case myVoicesSubtitle: return "ゼロショットで参照音声から即座にクローン · 学習は不要です。";
        case addVoiceButton: return "声を追加";
        case useInStudio: return "スタジオで使う";
        case transcriptAligned: return "書き起こし整列済み";
        case sampleOnly: return "サンプルのみ";
        case optimalLength: return "最適な長さ";
        case localEngineReady: return "ローカルエンジン準備完了";
        case savedLocally: return "ローカルに保存済み";
        case queueIsClear: return "キューは空です";
        // The verb form is used for the action, while exports returns the noun 書き出し; only the last
        // character differs, so the two are easy to swap by mistake.
        case exportAudio: return "書き出す";
        case settingsTitle: return "あなたのコンピューター。あなたのスタジオ。";
        case settingsSubtitle: return "オフライン作業のための実用的な初期設定。";
        case localEngine: return "ローカルエンジン";
        case workspaceDiagnostics: return "ワークスペースと診断";
        case appearance: return "外観";
        case language: return "言語";
        case systemTheme: return "自動";
        case lightTheme: return "ライト";
        case darkTheme: return "ダーク";
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "処理";
        case processingSubtitle: return "GPU オフロードには対応 GPU が必要です。ない場合は CPU で合成します。";
        // ライト and ダーク are the texts of lightTheme and darkTheme, repeated so that the sentence
        // names the choices as they are labelled.
        case appearanceSubtitle: return "ライト、ダーク、またはシステムのテーマに合わせるかを選びます。";
        case chooseLanguage: return "言語を選択";
        case searchLanguages: return "名前、国、コードで言語を検索…";
        // The brackets are full-width characters, and the 5 is fixed text that does not follow the
        // length of any list.
        case popularLanguages: return "人気（トップ 5）";
        case allLanguagesTitle: return "すべての言語";
        case moreLanguages: return "その他の言語…";
        case close: return "閉じる";
        case languageSubtitle: return "30 以上の対応言語から表示言語を選びます。";
        case openInStudio: return "スタジオで開く";
        case duplicateProject: return "プロジェクトを複製";
        case languagePickerSubtitle: return "30 以上の対応言語から選ぶか、下で検索してください";
        case languageUpdateNotice: return "言語を選ぶとすぐに表示が切り替わります。";
        case noLanguagesMatch: return "一致する言語がありません";
        case toggleTheme: return "ライト / ダークテーマを切り替え";
        // This key goes one step beyond toggleTheme, where the other five tables shown here end.
        // For it, those tables return nullptr while this one has a text.
        case openLibraryFolder: return "ローカル音声フォルダを開く";
        // Reached for keys after openLibraryFolder, and also for a value that matches no
        // enumerator, so a bad key gives null and not a wrong label.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
