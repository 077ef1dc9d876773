// Arabic interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Maps a key to a string literal, so the pointer stays valid for the whole run and must not be
// freed. The bytes are read as UTF-8 by the callers in the tests, so the source has to stay in
// that encoding. The tests expect exactly 88 answers, ending with toggleTheme; translating a later
// key means raising this table's last key and count in the coverage list too.
const char* arabic(Key key) {
    using enum Key;
    switch (key) {
        // The texts of studio, myVoices, history, projects, exports, settings and generateTake are
        // compared letter by letter in the lookup test, so rewording one of them needs the same
        // edit there.
        case studio: return "استوديو الصوت";
        case myVoices: return "أصواتي";
        case history: return "السجل";
        case projects: return "المشاريع";
        case exports: return "الملفات المصدرة";
        case settings: return "الإعدادات";
        case recentProjects: return "المشاريع الأخيرة";
        case newProject: return "مشروع جديد";
        case privateByDefault: return "خاص افتراضيًا";
        case voiceFilesStay: return "تبقى ملفات الصوت على هذا الكمبيوتر.";
        case storyTitle: return "قصتك، بصوتك.";
        case storySubtitle: return "اكتب. استمع. قارن بين كل التسجيلات واختر المفضل لديك.";
        case ready: return "جاهز";
        case hidePlayer: return "إخفاء المشغل";
        case showPlayer: return "إظهار المشغل";
        case previewTake: return "معاينة التسجيل";
        case previewTakePrompt: return "ولّد مقطعًا أو اختر تسجيلًا من السجل للاستماع إليه.";
        case allHistory: return "السجل كاملًا";
        // The closing mark is the single character …, as in the English text. Three full stops in
        // its place, or no mark at all, would fail the table test.
        case scriptPlaceholder: return "اكتب النص أو الصقه هنا…";
        case generateTake: return "توليد الصوت";
        case newTake: return "تسجيل جديد";
        case generateUnfinished: return "توليد المقاطع غير المكتملة";
        case addSegment: return "إضافة مقطع";
        case deleteSegment: return "حذف المقطع…";
        case duplicateSegment: return "تكرار المقطع";
        case moveUp: return "نقل لأعلى";
        case moveDown: return "نقل لأسفل";
        case segmentTakes: return "تسجيلات المقطع";
        case fullHistory: return "السجل الكامل";
        case restoreScript: return "استعادة النص والإعدادات من التسجيل";
        case setAsActive: return "تعيين كتسجيل نشط";
        case exportTakeWav: return "تصدير التسجيل بصيغة WAV…";
        case exportTakeMp3: return "تصدير التسجيل بصيغة MP3…";
        // The text says "file manager" whatever the key is called; the table test refuses the word
        // Finder in a text.
        case showInFinder: return "إظهار في مدير الملفات";
        case moveToTrash: return "نقل إلى سلة المهملات…";
        case useTake: return "استخدام";
        case voiceAndDelivery: return "الصوت وأسلوب الإلقاء";
        case voiceProfile: return "ملف الصوت";
        case studioVoice: return "صوت الاستوديو";
        case addMyVoice: return "إضافة صوتي";
        case deliveryNote: return "ملاحظة الإلقاء · اختيارية";
        case deliveryPlaceholder: return "دافئ، هادئ، متأنٍ";
        case generationQuality: return "جودة التوليد";
        case pauseBetweenSegments: return "التوقف بين المقاطع";
        case naturalGuidanceNote: return "توجيه باللغة الطبيعية؛ قد لا يتبع النموذج كل تعليمة بدقة.";
        case conditioningNote:
            // The compiler joins the two literals into one string, so the space before the first
            // closing quote is what separates the words.
            return "تكييف بالموجّه دون أمثلة مسبقة (Zero-shot). يحاكي الذكاء الاصطناعي نبرة هذا التسجيل الوحيد "
                   "وإيقاعه.";
        case defaultStudioVoiceNote:
            return "صوت الاستوديو الافتراضي. أضف تسجيلًا نقيًا لصوتك مدته 10–25 ثانية لاستنساخ صوتك فورًا.";
        case quickQuality: return "سريعة";
        // The key balancedMode has the same English text but no case here, so with Arabic selected
        // that one shows in English while this one is translated.
        case balancedQuality: return "متوازنة";
        case detailedQuality: return "مفصّلة";
        case myVoicesTitle: return "صوت مألوف، في كل مرة.";
        case myVoicesSubtitle: return "استنساخ فوري من تسجيل مرجعي دون أمثلة مسبقة · لا حاجة إلى تدريب.";
        case addVoiceButton: return "إضافة صوت";
        case useInStudio: return "استخدام في الاستوديو";
        case transcriptAligned: return "النص المفرّغ متطابق";
        case sampleOnly: return "عينة فقط";
        case optimalLength: return "طول مثالي";
        case localEngineReady: return "المحرك المحلي جاهز";
        case savedLocally: return "محفوظ محليًا";
        case queueIsClear: return "قائمة الانتظار فارغة";
        case exportAudio: return "تصدير";
        case settingsTitle: return "كمبيوترك. استوديوك.";
        case settingsSubtitle: return "إعدادات افتراضية عملية للعمل دون اتصال.";
        case localEngine: return "المحرك المحلي";
        case workspaceDiagnostics: return "مساحة العمل والتشخيص";
        case appearance: return "المظهر";
        case language: return "اللغة";
        case systemTheme: return "تلقائي";
        case lightTheme: return "فاتح";
        case darkTheme: return "داكن";
        // Both language names keep their own script in each language, so a reader can find their
        // own even when the rest of the interface is unreadable to them. The lookup test demands
        // these exact strings for all codes.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "المعالجة";
        case processingSubtitle: return "يتطلب التفريغ إلى GPU وحدة GPU مدعومة؛ وإلا فيعمل التوليف على CPU.";
        case appearanceSubtitle: return "اختر الفاتح أو الداكن أو اتبع سمة النظام.";
        case chooseLanguage: return "اختيار اللغة";
        case searchLanguages: return "ابحث عن اللغات بالاسم أو البلد أو الرمز…";
        case popularLanguages: return "الأكثر استخدامًا (أفضل 5)";
        case allLanguagesTitle: return "كل اللغات";
        case moreLanguages: return "مزيد من اللغات…";
        case close: return "إغلاق";
        // The figure is a lower bound in words; the language list has 39 rows, so it holds until
        // the list shrinks to 30.
        case languageSubtitle: return "اختر لغة عرض الواجهة من أكثر من 30 لغة مدعومة.";
        case openInStudio: return "فتح في الاستوديو";
        case duplicateProject: return "تكرار المشروع";
        case languagePickerSubtitle: return "اختر من أكثر من 30 لغة مدعومة أو ابحث أدناه";
        case languageUpdateNotice: return "تتغير الواجهة فور اختيار اللغة.";
        case noLanguagesMatch: return "لا توجد لغات مطابقة";
        case toggleTheme: return "التبديل بين السمة الفاتحة / الداكنة";
        // Null tells the lookup that there is no Arabic text, and it then shows the English one.
        // Returning an empty string instead would leave a blank label.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
