// Thai interface texts for the keys up to openLibraryFolder.
#include "l10n/tables.h"

namespace L10n::Tables {

// Turns an interface key into its Thai text by switching on the key and returning the matching
// string literal. No memory is allocated and nothing is cached, so repeated calls with one key
// give the same text and the caller never releases it. Keys without a case end in the default
// branch as nullptr, so the result needs a null check before any string function touches it.
const char* thai(Key key) {
    using enum Key;
    // The order of the cases has no effect on the result. Keeping it the same as in the other
    // language tables makes it easier to spot a missing key by comparing them side by side.
    switch (key) {
        case studio: return "สตูดิโอ";
        case myVoices: return "เสียงของฉัน";
        case history: return "ประวัติ";
        case projects: return "โปรเจกต์";
        // The same text as exportAudio below, because one Thai word serves as both noun and verb
        // here. Looking up a key from its text would therefore be ambiguous; only the direction
        // from key to text is well defined.
        case exports: return "ส่งออก";
        case settings: return "การตั้งค่า";
        case recentProjects: return "โปรเจกต์ล่าสุด";
        case newProject: return "โปรเจกต์ใหม่";
        case privateByDefault: return "เป็นส่วนตัวโดยค่าเริ่มต้น";
        // Thai does not put spaces between words and this sentence has no full stop. A label that
        // wraps only at spaces cannot break it, so wrapping needs Thai word boundaries.
        case voiceFilesStay: return "ไฟล์เสียงจะอยู่บนคอมพิวเตอร์เครื่องนี้";
        case storyTitle: return "เรื่องราวของคุณ ด้วยเสียงของคุณ";
        case storySubtitle: return "เขียน ฟัง เปรียบเทียบทุกเทค แล้วเลือกเทคที่ชอบที่สุด";
        case ready: return "พร้อม";
        case hidePlayer: return "ซ่อนเครื่องเล่น";
        case showPlayer: return "แสดงเครื่องเล่น";
        case previewTake: return "ฟังตัวอย่างเทค";
        // Contains "ประวัติ", the label of the history key; change both together so that the
        // prompt still names what the user sees.
        case previewTakePrompt: return "สร้างเสียงของเซกเมนต์ หรือเลือกเทคจากประวัติเพื่อฟัง";
        case allHistory: return "ประวัติทั้งหมด";
        case scriptPlaceholder: return "เขียนหรือวางสคริปต์ของคุณที่นี่…";
        case generateTake: return "สร้างเสียงพูด";
        case newTake: return "เทคใหม่";
        case generateUnfinished: return "สร้างส่วนที่ยังไม่เสร็จ";
        case addSegment: return "เพิ่มเซกเมนต์";
        case deleteSegment: return "ลบเซกเมนต์…";
        case duplicateSegment: return "ทำสำเนาเซกเมนต์";
        case moveUp: return "เลื่อนขึ้น";
        case moveDown: return "เลื่อนลง";
        case segmentTakes: return "เทคของเซกเมนต์";
        case fullHistory: return "ประวัติฉบับเต็ม";
        case restoreScript: return "กู้คืนสคริปต์และการตั้งค่าจากเทค";
        case setAsActive: return "ตั้งเป็นเทคที่ใช้งาน";
        case exportTakeWav: return "ส่งออกเทคเป็น WAV…";
        case exportTakeMp3: return "ส่งออกเทคเป็น MP3…";
        case showInFinder: return "แสดงในตัวจัดการไฟล์";
        case moveToTrash: return "ย้ายไปที่ถังขยะ…";
        case useTake: return "ใช้";
        case voiceAndDelivery: return "เสียงและลีลาการพูด";
        case voiceProfile: return "โปรไฟล์เสียง";
        case studioVoice: return "เสียงสตูดิโอ";
        case addMyVoice: return "เพิ่มเสียงของฉัน";
        case deliveryNote: return "คำอธิบายลีลาการพูด · ไม่บังคับ";
        case deliveryPlaceholder: return "อบอุ่น สงบ ไม่เร่งรีบ";
        case generationQuality: return "คุณภาพการสร้างเสียง";
        case pauseBetweenSegments: return "ช่วงเว้นระหว่างเซกเมนต์";
        case naturalGuidanceNote: return "คำแนะนำด้วยภาษาธรรมชาติ โมเดลอาจไม่ทำตามทุกคำสั่งได้ตรงทั้งหมด";
        // The first literal ends in a space after "AI" on purpose. It separates the Latin letters
        // from the Thai word that starts the next literal, and joining the pieces adds no space of
        // its own.
        case conditioningNote:
            return "การกำหนดเงื่อนไขด้วยพรอมต์แบบ Zero-shot โดย AI "
                   "จะเลียนแบบน้ำเสียงและจังหวะจากไฟล์บันทึกเสียงนี้เพียงไฟล์เดียว";
        case defaultStudioVoiceNote:
            // The length of 10–25 seconds is written with ordinary digits inside the sentence, so
            // changing the limits elsewhere does not alter this text.
            return "เสียงสตูดิโอเริ่มต้น เพิ่มไฟล์บันทึกเสียงที่สะอาดของคุณเองยาว 10–25 วินาทีเพื่อโคลนเสียงได้ทันที";
        case quickQuality: return "เร็ว";
        case balancedQuality: return "สมดุล";
        case detailedQuality: return "ละเอียด";
        case myVoicesTitle: return "เสียงที่คุ้นเคย ทุกครั้ง";
        case myVoicesSubtitle: return "โคลนเสียงจากไฟล์อ้างอิงแบบ Zero-shot ได้ทันที · ไม่ต้องฝึกโมเดล";
        case addVoiceButton: return "เพิ่มเสียง";
        case useInStudio: return "ใช้ในสตูดิโอ";
        case transcriptAligned: return "จัดแนวข้อความถอดเสียงแล้ว";
        case sampleOnly: return "เฉพาะตัวอย่างเสียง";
        case optimalLength: return "ความยาวเหมาะสม";
        case localEngineReady: return "เอนจินในเครื่องพร้อมแล้ว";
        case savedLocally: return "บันทึกไว้ในเครื่องแล้ว";
        case queueIsClear: return "ไม่มีงานค้างในคิว";
        case exportAudio: return "ส่งออก";
        case settingsTitle: return "คอมพิวเตอร์ของคุณ สตูดิโอของคุณ";
        case settingsSubtitle: return "ค่าเริ่มต้นที่ใช้งานได้จริงสำหรับการทำงานแบบออฟไลน์";
        case localEngine: return "เอนจินในเครื่อง";
        case workspaceDiagnostics: return "พื้นที่ทำงานและการวินิจฉัย";
        case appearance: return "รูปลักษณ์";
        case language: return "ภาษา";
        case systemTheme: return "อัตโนมัติ";
        case lightTheme: return "สว่าง";
        case darkTheme: return "มืด";
        // Stays in English, as the next entry stays in Burmese, so that someone who cannot read
        // Thai can still find a familiar language.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "การประมวลผล";
        case processingSubtitle: return "การประมวลผลด้วย GPU ต้องใช้ GPU ที่รองรับ หากไม่มีจะสังเคราะห์เสียงด้วย CPU";
        // Names the light and dark modes with the words used by lightTheme and darkTheme, but
        // describes the third choice as the system theme, whereas its label systemTheme says
        // "automatic".
        case appearanceSubtitle: return "เลือกโหมดสว่าง มืด หรือใช้ธีมของระบบ";
        case chooseLanguage: return "เลือกภาษา";
        case searchLanguages: return "ค้นหาภาษาตามชื่อ ประเทศ หรือรหัส…";
        case popularLanguages: return "ยอดนิยม (5 อันดับแรก)";
        case allLanguagesTitle: return "ภาษาทั้งหมด";
        case moreLanguages: return "ภาษาอื่น ๆ…";
        case close: return "ปิด";
        // The figure of more than 30 languages appears again in languagePickerSubtitle, so the two
        // sentences have to be kept in step.
        case languageSubtitle: return "เลือกภาษาที่ใช้แสดงอินเทอร์เฟซจากกว่า 30 ภาษาที่รองรับ";
        case openInStudio: return "เปิดในสตูดิโอ";
        case duplicateProject: return "ทำสำเนาโปรเจกต์";
        case languagePickerSubtitle: return "เลือกจากกว่า 30 ภาษาที่รองรับ หรือค้นหาด้านล่าง";
        case languageUpdateNotice: return "อินเทอร์เฟซจะเปลี่ยนทันทีเมื่อเลือกภาษา";
        case noLanguagesMatch: return "ไม่พบภาษาที่ตรงกัน";
        case toggleTheme: return "สลับธีมสว่าง / มืด";
        // This key has a case here and in the Vietnamese table, but not in the Spanish or Turkish
        // ones, which return nullptr for it.
        case openLibraryFolder: return "เปิดโฟลเดอร์เสียงในเครื่อง";
        // Any other value ends here, including a key added to the enum later without a Thai text.
        // The addition compiles, and the gap shows only as a null result at run time.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
