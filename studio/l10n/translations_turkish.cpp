// Turkish interface texts for the keys up to toggleTheme.
#include "l10n/tables.h"

namespace L10n::Tables {

// Selects the Turkish text for an interface key and returns it as a pointer to constant characters
// that exist for the whole run. The switch is the entire lookup: it takes no locale, formats no
// numbers and remembers nothing between calls. An untranslated key comes back as nullptr, not as
// the key's name or an English text, so any fallback is left to the caller.
const char* turkish(Key key) {
    using enum Key;
    // Each case returns directly, so control cannot fall through from one text to the next and no
    // break is needed.
    switch (key) {
        case studio: return "Ses Stüdyosu";
        case myVoices: return "Seslerim";
        case history: return "Geçmiş";
        case projects: return "Projeler";
        case exports: return "Dışa Aktarılanlar";
        case settings: return "Ayarlar";
        case recentProjects: return "Son projeler";
        case newProject: return "Yeni proje";
        case privateByDefault: return "Varsayılan olarak gizli";
        case voiceFilesStay: return "Ses dosyaları bu bilgisayarda kalır.";
        case storyTitle: return "Senin hikâyen, senin sesinle.";
        case storySubtitle: return "Yaz. Dinle. Her kaydı karşılaştır ve en sevdiğini seç.";
        case ready: return "Hazır";
        case hidePlayer: return "Oynatıcıyı gizle";
        case showPlayer: return "Oynatıcıyı göster";
        // "Kaydı" is the object form of "kayıt", the word for a take. Its stem changes, so a
        // search for "kayıt" misses this line; look for "kayd" too before changing the term.
        case previewTake: return "Kaydı dinle";
        // "Geçmiş’ten" is the history label plus a case suffix that follows the sound of the word.
        // A new label may need another suffix, so it cannot simply be pasted in.
        case previewTakePrompt: return "Dinlemek için bir bölüm oluştur veya Geçmiş’ten bir kayıt seç.";
        case allHistory: return "Tüm geçmiş";
        case scriptPlaceholder: return "Metnini buraya yaz veya yapıştır…";
        case generateTake: return "Ses oluştur";
        case newTake: return "Yeni kayıt";
        case generateUnfinished: return "Bitmemişleri oluştur";
        case addSegment: return "Bölüm ekle";
        // From here to moveToTrash the texts use title case, unlike addSegment just above, which
        // capitalises only its first word.
        case deleteSegment: return "Bölümü Sil…";
        case duplicateSegment: return "Bölümü Çoğalt";
        case moveUp: return "Yukarı Taşı";
        case moveDown: return "Aşağı Taşı";
        case segmentTakes: return "Bölüm Kayıtları";
        case fullHistory: return "Tam Geçmiş";
        case restoreScript: return "Metni ve Ayarları Kayıttan Geri Yükle";
        case setAsActive: return "Etkin Kayıt Yap";
        case exportTakeWav: return "Kaydı WAV Olarak Dışa Aktar…";
        case exportTakeMp3: return "Kaydı MP3 Olarak Dışa Aktar…";
        case showInFinder: return "Dosya Yöneticisinde Göster";
        case moveToTrash: return "Çöp Kutusuna Taşı…";
        case useTake: return "Kullan";
        case voiceAndDelivery: return "Ses ve anlatım";
        case voiceProfile: return "Ses profili";
        case studioVoice: return "Stüdyo sesi";
        case addMyVoice: return "Sesimi ekle";
        case deliveryNote: return "Anlatım notu · isteğe bağlı";
        case deliveryPlaceholder: return "Sıcak, sakin, acelesiz";
        case generationQuality: return "Oluşturma kalitesi";
        case pauseBetweenSegments: return "Bölümler arası duraklama";
        case naturalGuidanceNote: return "Doğal dilde yönlendirme; model her talimata tam olarak uymayabilir.";
        // The same noun "kayıt" stands for the voice recording here and for a generated take
        // elsewhere in this table. A blanket replacement of the word would alter both meanings.
        case conditioningNote:
            return "Zero-shot istem koşullandırma. Yapay zekâ tonu ve ritmi bu tek kayıttan kopyalar.";
        case defaultStudioVoiceNote:
            return "Varsayılan stüdyo sesi. Anında ses klonlama için kendi 10–25 sn’lik temiz kaydını ekle.";
        case quickQuality: return "Hızlı";
        case balancedQuality: return "Dengeli";
        case detailedQuality: return "Ayrıntılı";
        case myVoicesTitle: return "Her seferinde tanıdık bir ses.";
        case myVoicesSubtitle: return "Referanstan anında zero-shot klonlama · eğitim gerekmez.";
        case addVoiceButton: return "Ses ekle";
        case useInStudio: return "Stüdyoda kullan";
        case transcriptAligned: return "Metin hizalandı";
        case sampleOnly: return "Yalnızca örnek";
        case optimalLength: return "İdeal uzunluk";
        case localEngineReady: return "Yerel motor hazır";
        case savedLocally: return "Yerel olarak kaydedildi";
        case queueIsClear: return "Kuyruk boş";
        case exportAudio: return "Dışa Aktar";
        case settingsTitle: return "Senin bilgisayarın. Senin stüdyon.";
        case settingsSubtitle: return "Çevrimdışı çalışma için pratik varsayılanlar.";
        case localEngine: return "Yerel motor";
        case workspaceDiagnostics: return "Çalışma Alanı ve Tanılama";
        case appearance: return "Görünüm";
        // Turkish pairs i with İ and ı with I. Upper-casing this text without Turkish rules gives
        // "DIL" instead of "DİL", so change case in the text itself or with a Turkish locale.
        case language: return "Dil";
        case systemTheme: return "Otomatik";
        case lightTheme: return "Açık";
        case darkTheme: return "Koyu";
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "İşleme";
        // The suffixes after GPU and CPU are attached with the typographic apostrophe ’, which
        // needs no escaping and does not match a search for the plain ' character.
        case processingSubtitle:
            return "GPU’ya aktarma desteklenen bir GPU gerektirir; aksi hâlde sentez CPU’da çalışır.";
        case appearanceSubtitle: return "Açık, Koyu veya sistem temasını takip etmeyi seç.";
        case chooseLanguage: return "Dil Seç";
        case searchLanguages: return "Dilleri ada, ülkeye veya koda göre ara…";
        case popularLanguages: return "Popüler (İlk 5)";
        case allLanguagesTitle: return "Tüm Diller";
        case moreLanguages: return "Diğer Diller…";
        case close: return "Kapat";
        // The suffix in "30’dan" depends on how the number is spoken. With 40 it would become
        // "40’tan", so changing the digits alone can leave wrong grammar, here and in
        // languagePickerSubtitle.
        case languageSubtitle: return "Arayüz dilini desteklenen 30’dan fazla dil arasından seç.";
        case openInStudio: return "Stüdyoda Aç";
        case duplicateProject: return "Projeyi Çoğalt";
        case languagePickerSubtitle: return "Desteklenen 30’dan fazla dil arasından seç veya aşağıda ara";
        case languageUpdateNotice: return "Bir dil seçildiğinde arayüz hemen güncellenir.";
        case noLanguagesMatch: return "Eşleşen dil yok";
        case toggleTheme: return "Açık / Koyu Temayı Değiştir";
        // openLibraryFolder, for one, has no case above and arrives here. A caller that passes the
        // null result to strlen or a similar function has undefined behaviour.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
