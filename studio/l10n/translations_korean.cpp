// Korean interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Answers a request for an interface key with its Korean text, chosen by one switch over constant
// strings. The function reads nothing but its argument, so it can be called before other parts of
// the program are set up. The caller receives a borrowed pointer that it must not free, or nullptr
// if the key has no case, and so needs a second source of text for that outcome.
const char* korean(Key key) {
    using enum Key;
    // The using enum above holds only inside this function, so short names such as close and
    // history do not spill into the surrounding namespace.
    switch (key) {
        case studio: return "보이스 스튜디오";
        case myVoices: return "내 목소리";
        case history: return "생성 기록";
        case projects: return "프로젝트";
        case exports: return "내보내기";
        case settings: return "설정";
        case recentProjects: return "최근 프로젝트";
        case newProject: return "새 프로젝트";
        case privateByDefault: return "기본적으로 비공개";
        case voiceFilesStay: return "음성 파일은 이 컴퓨터에만 저장됩니다.";
        case storyTitle: return "당신의 이야기를, 당신의 목소리로.";
        case storySubtitle: return "쓰고, 듣고, 모든 테이크를 비교해 마음에 드는 것을 고르세요.";
        case ready: return "준비됨";
        case hidePlayer: return "플레이어 숨기기";
        case showPlayer: return "플레이어 보기";
        case previewTake: return "테이크 미리 듣기";
        // This sentence names 생성 기록, the exact text of history. The label for allHistory is
        // shorter, 전체 기록, so it is not the one to copy here.
        case previewTakePrompt: return "세그먼트를 생성하거나 생성 기록에서 테이크를 골라 들어 보세요.";
        case allHistory: return "전체 기록";
        case scriptPlaceholder: return "여기에 대본을 쓰거나 붙여 넣으세요…";
        case generateTake: return "음성 생성하기";
        case newTake: return "새 테이크";
        case generateUnfinished: return "미완료 항목 생성";
        case addSegment: return "세그먼트 추가";
        case deleteSegment: return "세그먼트 삭제…";
        case duplicateSegment: return "세그먼트 복제";
        case moveUp: return "위로 이동";
        case moveDown: return "아래로 이동";
        case segmentTakes: return "세그먼트 테이크";
        case fullHistory: return "전체 생성 기록";
        case restoreScript: return "테이크에서 대본 및 설정 복원";
        case setAsActive: return "사용 중인 테이크로 설정";
        // The particle 로 fits because WAV and MP3 are both read with a vowel at the end. A format
        // whose spoken name ends in most other consonants than ㄹ would need 으로, so the format name
        // cannot simply be swapped.
        case exportTakeWav: return "테이크를 WAV로 내보내기…";
        case exportTakeMp3: return "테이크를 MP3로 내보내기…";
        case showInFinder: return "파일 관리자에서 보기";
        case moveToTrash: return "휴지통으로 이동…";
        case useTake: return "사용";
        case voiceAndDelivery: return "목소리 및 전달 방식";
        case voiceProfile: return "음성 프로필";
        case studioVoice: return "스튜디오 목소리";
        case addMyVoice: return "내 목소리 추가";
        case deliveryNote: return "전달 방식 메모 · 선택 사항";
        case deliveryPlaceholder: return "따뜻하고, 차분하고, 여유롭게";
        case generationQuality: return "생성 품질";
        case pauseBetweenSegments: return "세그먼트 사이 쉼";
        case naturalGuidanceNote: return "자연어 안내입니다. 모델이 모든 지시를 정확히 따르지 않을 수 있습니다.";
        case conditioningNote: return "제로샷 프롬프트 조건화. AI가 이 녹음 하나에서 어조와 리듬을 그대로 따라 합니다.";
        // The length of 10–25 seconds is wording only; no check in this function depends on it.
        case defaultStudioVoiceNote: return "기본 스튜디오 목소리입니다. 10–25초 길이의 깨끗한 녹음을 추가하면 바로 목소리를 복제할 수 있습니다.";
        case quickQuality: return "빠르게";
        case balancedQuality: return "균형";
        case detailedQuality: return "정밀";
        case myVoicesTitle: return "언제나 익숙한 목소리.";
        case myVoicesSubtitle: return "제로샷 참조 음성으로 즉시 복제 · 학습이 필요 없습니다.";
        case addVoiceButton: return "목소리 추가";
        case useInStudio: return "스튜디오에서 사용";
        case transcriptAligned: return "대본 정렬됨";
        case sampleOnly: return "샘플만";
        case optimalLength: return "최적 길이";
        case localEngineReady: return "로컬 엔진 준비됨";
        case savedLocally: return "로컬에 저장됨";
        case queueIsClear: return "대기열이 비어 있음";
        // Same text as exports, since this Korean form serves as both noun and command. Code that
        // compares texts instead of keys could not tell the two apart.
        case exportAudio: return "내보내기";
        case settingsTitle: return "당신의 컴퓨터. 당신의 스튜디오.";
        case settingsSubtitle: return "오프라인 작업을 위한 실용적인 기본값.";
        case localEngine: return "로컬 엔진";
        case workspaceDiagnostics: return "작업 공간 및 진단";
        case appearance: return "화면 모드";
        case language: return "언어";
        case systemTheme: return "자동";
        case lightTheme: return "라이트";
        case darkTheme: return "다크";
        // English and Burmese are named in their own scripts and not in Korean, which keeps them
        // recognisable to someone who has the wrong language selected.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "처리";
        case processingSubtitle: return "GPU 오프로드에는 지원되는 GPU가 필요합니다. 없으면 CPU에서 합성합니다.";
        // 라이트 and 다크 match the labels of lightTheme and darkTheme, so a change to either label
        // belongs here too.
        case appearanceSubtitle: return "라이트, 다크 또는 시스템 테마 따르기를 선택하세요.";
        case chooseLanguage: return "언어 선택";
        case searchLanguages: return "이름, 국가 또는 코드로 언어 검색…";
        case popularLanguages: return "인기 (상위 5개)";
        case allLanguagesTitle: return "모든 언어";
        case moreLanguages: return "더 많은 언어…";
        case close: return "닫기";
        case languageSubtitle: return "30개 이상의 지원 언어 중에서 인터페이스 표시 언어를 선택하세요.";
        case openInStudio: return "스튜디오에서 열기";
        case duplicateProject: return "프로젝트 복제";
        // The count of 30 is typed into this text and into languageSubtitle, and neither follows
        // the real number of languages.
        case languagePickerSubtitle: return "30개 이상의 지원 언어 중에서 고르거나 아래에서 검색하세요";
        case languageUpdateNotice: return "언어를 선택하면 인터페이스가 즉시 바뀝니다.";
        case noLanguagesMatch: return "일치하는 언어가 없습니다";
        case toggleTheme: return "라이트 / 다크 테마 전환";
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
