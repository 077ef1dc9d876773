// Vietnamese interface texts for the keys up to openLibraryFolder.
#include "l10n/tables.h"

namespace L10n::Tables {

// Looks up the Vietnamese text of an interface key in one switch and returns the address of a
// literal with static lifetime. Control either leaves through the matching case or reaches the
// default, which reports a missing text as nullptr. Because the function only reads constants, it
// may be called at any time, even while other static objects are still being built. The result is
// a run of bytes without a stated encoding, so the caller must decode it with the one the program
// was built for.
const char* vietnamese(Key key) {
    using enum Key;
    // The using declaration above brings the enumerators into scope, which is why the cases need
    // no Key:: prefix. A local variable named like a key, such as language or close, would hide
    // that key.
    switch (key) {
        case studio: return "Phòng thu giọng nói";
        case myVoices: return "Giọng của tôi";
        case history: return "Lịch sử";
        case projects: return "Dự án";
        case exports: return "Xuất tệp";
        case settings: return "Cài đặt";
        case recentProjects: return "Dự án gần đây";
        case newProject: return "Dự án mới";
        case privateByDefault: return "Riêng tư theo mặc định";
        // Accented Vietnamese letters take several bytes: "ữ" needs three in UTF-8 when stored as
        // one code point. Cutting such a text at a byte count can split a letter, so shorten it
        // only after decoding.
        case voiceFilesStay: return "Tệp giọng nói luôn nằm trên máy tính này.";
        case storyTitle: return "Câu chuyện của bạn, bằng giọng của bạn.";
        case storySubtitle: return "Viết. Nghe. So sánh từng bản thu và chọn bản bạn thích nhất.";
        case ready: return "Sẵn sàng";
        case hidePlayer: return "Ẩn trình phát";
        case showPlayer: return "Hiện trình phát";
        // "Bản thu" is a generated take, while "bản ghi âm" further down is the user's own
        // recording. Keeping the terms apart tells users which kind of audio a text refers to.
        case previewTake: return "Nghe thử bản thu";
        // "Lịch sử" here is the history label in the middle of a sentence, so a new label has to
        // be carried over by hand.
        case previewTakePrompt: return "Tạo một đoạn hoặc chọn một bản thu trong Lịch sử để nghe.";
        case allHistory: return "Toàn bộ lịch sử";
        case scriptPlaceholder: return "Viết hoặc dán kịch bản của bạn vào đây…";
        case generateTake: return "Tạo giọng nói";
        case newTake: return "Bản thu mới";
        case generateUnfinished: return "Tạo các đoạn chưa xong";
        case addSegment: return "Thêm đoạn";
        case deleteSegment: return "Xóa đoạn…";
        case duplicateSegment: return "Nhân bản đoạn";
        case moveUp: return "Chuyển lên";
        case moveDown: return "Chuyển xuống";
        case segmentTakes: return "Các bản thu của đoạn";
        case fullHistory: return "Lịch sử đầy đủ";
        case restoreScript: return "Khôi phục kịch bản và cài đặt từ bản thu";
        case setAsActive: return "Đặt làm bản thu đang dùng";
        case exportTakeWav: return "Xuất bản thu dạng WAV…";
        case exportTakeMp3: return "Xuất bản thu dạng MP3…";
        case showInFinder: return "Hiện trong Trình quản lý tệp";
        case moveToTrash: return "Chuyển vào Thùng rác…";
        case useTake: return "Dùng";
        case voiceAndDelivery: return "Giọng nói và cách đọc";
        case voiceProfile: return "Hồ sơ giọng nói";
        case studioVoice: return "Giọng phòng thu";
        case addMyVoice: return "Thêm giọng của tôi";
        case deliveryNote: return "Ghi chú cách đọc · không bắt buộc";
        case deliveryPlaceholder: return "Ấm áp, điềm tĩnh, thong thả";
        case generationQuality: return "Chất lượng tạo";
        case pauseBetweenSegments: return "Khoảng nghỉ giữa các đoạn";
        // Fits in one literal, unlike the two notes that follow. Where a text is split, the first
        // piece has to carry the space between the words.
        case naturalGuidanceNote:
            return "Hướng dẫn bằng ngôn ngữ tự nhiên; mô hình có thể không làm theo chính xác mọi chỉ dẫn.";
        // The pieces "duy nhất " and "này." join into "duy nhất này."; dropping the space before
        // the closing quote would run the two words together.
        case conditioningNote:
            return "Điều kiện hóa bằng lời nhắc zero-shot. AI sao chép ngữ điệu và nhịp điệu từ bản ghi âm duy nhất "
                   "này.";
        // The 10–25 seconds are fixed in the sentence, so a changed recommendation has to be made
        // in each language table separately.
        case defaultStudioVoiceNote:
            return "Giọng phòng thu mặc định. Thêm bản ghi âm sạch dài 10–25 giây của riêng bạn để nhân bản giọng nói "
                   "ngay lập tức.";
        case quickQuality: return "Nhanh";
        case balancedQuality: return "Cân bằng";
        case detailedQuality: return "Chi tiết";
        case myVoicesTitle: return "Một giọng nói quen thuộc, mọi lúc.";
        case myVoicesSubtitle: return "Nhân bản tức thì từ mẫu tham chiếu zero-shot · không cần huấn luyện.";
        case addVoiceButton: return "Thêm giọng";
        // "Phòng thu" has a capital letter here and in openInStudio, which marks it as the name of
        // a place in the interface; studioVoice uses the lower-case word.
        case useInStudio: return "Dùng trong Phòng thu";
        case transcriptAligned: return "Đã căn chỉnh bản ghi lời";
        case sampleOnly: return "Chỉ mẫu âm thanh";
        case optimalLength: return "Độ dài tối ưu";
        case localEngineReady: return "Công cụ cục bộ đã sẵn sàng";
        case savedLocally: return "Đã lưu trên máy";
        case queueIsClear: return "Hàng đợi trống";
        case exportAudio: return "Xuất";
        case settingsTitle: return "Máy tính của bạn. Phòng thu của bạn.";
        case settingsSubtitle: return "Thiết lập mặc định thiết thực cho làm việc ngoại tuyến.";
        case localEngine: return "Công cụ cục bộ";
        case workspaceDiagnostics: return "Không gian làm việc và chẩn đoán";
        case appearance: return "Giao diện";
        case language: return "Ngôn ngữ";
        case systemTheme: return "Tự động";
        case lightTheme: return "Sáng";
        case darkTheme: return "Tối";
        // Identical in the four language tables shown here, as is the Burmese name below.
        // Translating either would make it harder to find for the people who need it.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Xử lý";
        case processingSubtitle:
            return "Tăng tốc GPU cần một GPU được hỗ trợ; nếu không, quá trình tổng hợp chạy trên CPU.";
        case appearanceSubtitle: return "Chọn Sáng, Tối hoặc theo chủ đề của hệ thống.";
        case chooseLanguage: return "Chọn ngôn ngữ";
        case searchLanguages: return "Tìm ngôn ngữ theo tên, quốc gia hoặc mã…";
        case popularLanguages: return "Phổ biến (Top 5)";
        case allLanguagesTitle: return "Tất cả ngôn ngữ";
        case moreLanguages: return "Thêm ngôn ngữ…";
        case close: return "Đóng";
        // States more than 30 languages, as does languagePickerSubtitle, without reading the real
        // number from anywhere.
        case languageSubtitle: return "Chọn ngôn ngữ hiển thị giao diện từ hơn 30 ngôn ngữ được hỗ trợ.";
        case openInStudio: return "Mở trong Phòng thu";
        case duplicateProject: return "Nhân bản dự án";
        case languagePickerSubtitle: return "Chọn từ hơn 30 ngôn ngữ được hỗ trợ hoặc tìm kiếm bên dưới";
        case languageUpdateNotice: return "Giao diện cập nhật ngay khi bạn chọn ngôn ngữ.";
        case noLanguagesMatch: return "Không có ngôn ngữ phù hợp";
        // Joins the words of lightTheme and darkTheme with a slash; keep the spelling equal to
        // those two labels.
        case toggleTheme: return "Chuyển chủ đề Sáng / Tối";
        case openLibraryFolder: return "Mở thư mục âm thanh cục bộ";
        // Only keys without a Vietnamese text get here. The branch also gives the function a
        // defined result for a value outside the enum, for instance one cast from a stored
        // integer.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
