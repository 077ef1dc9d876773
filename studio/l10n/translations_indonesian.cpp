// Indonesian interface texts for the keys up to toggleTheme; Malay reads them too.
#include "l10n/tables.h"

namespace L10n::Tables {

// Turns an interface key into its Indonesian wording through one switch in which each case returns
// a string literal. It keeps no state and allocates nothing, so calls may come in whatever order
// suits the caller. The pointer stays valid until the program ends and must not be freed or
// written through. A key without a case gives nullptr, which means "no text here" and has to be
// tested before the result is used as a string.
const char* indonesian(Key key) {
    using enum Key;
    // Two cases for the same key do not compile, so a text has to be changed in place; it cannot
    // be overridden by a second entry further down.
    switch (key) {
        case studio: return "Studio Suara";
        case myVoices: return "Suara Saya";
        case history: return "Riwayat";
        case projects: return "Proyek";
        case exports: return "Ekspor";
        case settings: return "Pengaturan";
        case recentProjects: return "Proyek terbaru";
        case newProject: return "Proyek baru";
        case privateByDefault: return "Privat secara bawaan";
        case voiceFilesStay: return "File suara tetap tersimpan di komputer ini.";
        case storyTitle: return "Ceritamu, dengan suaramu.";
        case storySubtitle: return "Tulis. Dengarkan. Bandingkan setiap rekaman dan pilih favoritmu.";
        case ready: return "Siap";
        case hidePlayer: return "Sembunyikan pemutar";
        case showPlayer: return "Tampilkan pemutar";
        case previewTake: return "Dengarkan rekaman";
        // Riwayat is the text returned for history, quoted here by hand. If that label is
        // reworded, this sentence must follow, or it sends the reader to a name that is no longer
        // on screen.
        case previewTakePrompt: return "Hasilkan sebuah segmen atau pilih rekaman dari Riwayat untuk didengarkan.";
        case allHistory: return "Semua riwayat";
        case scriptPlaceholder: return "Tulis atau tempel naskahmu di sini…";
        case generateTake: return "Hasilkan suara";
        case newTake: return "Rekaman baru";
        case generateUnfinished: return "Hasilkan yang belum selesai";
        case addSegment: return "Tambah segmen";
        case deleteSegment: return "Hapus segmen…";
        case duplicateSegment: return "Duplikat segmen";
        case moveUp: return "Pindah ke atas";
        case moveDown: return "Pindah ke bawah";
        case segmentTakes: return "Rekaman segmen";
        case fullHistory: return "Riwayat lengkap";
        case restoreScript: return "Pulihkan naskah & pengaturan dari rekaman";
        case setAsActive: return "Jadikan rekaman aktif";
        case exportTakeWav: return "Ekspor rekaman sebagai WAV…";
        case exportTakeMp3: return "Ekspor rekaman sebagai MP3…";
        // The key speaks of Finder, which exists only on macOS, while the text says file manager
        // and so fits other desktops as well.
        case showInFinder: return "Tampilkan di Pengelola File";
        case moveToTrash: return "Pindahkan ke Tempat Sampah…";
        case useTake: return "Gunakan";
        case voiceAndDelivery: return "Suara & gaya bicara";
        case voiceProfile: return "Profil suara";
        case studioVoice: return "Suara studio";
        case addMyVoice: return "Tambahkan suara saya";
        case deliveryNote: return "Catatan gaya bicara · opsional";
        case deliveryPlaceholder: return "Hangat, tenang, tidak terburu-buru";
        case generationQuality: return "Kualitas pembuatan";
        case pauseBetweenSegments: return "Jeda antarsegmen";
        case naturalGuidanceNote:
            return "Panduan dalam bahasa alami; model mungkin tidak mengikuti setiap instruksi dengan tepat.";
        case conditioningNote: return "Pengondisian prompt zero-shot. AI meniru nada dan irama dari satu rekaman ini.";
        case defaultStudioVoiceNote:
            // The compiler joins these two neighbouring literals into one, and the space before
            // the first closing quote is part of the text: "suara " plus "instan." gives "suara
            // instan.", while without it the words would run together. No comma may stand between
            // them, since the comma operator would then return only the second piece.
            return "Suara studio bawaan. Tambahkan rekaman bersih milikmu sepanjang 10–25 detik untuk kloning suara "
                   "instan.";
        case quickQuality: return "Cepat";
        case balancedQuality: return "Seimbang";
        case detailedQuality: return "Detail";
        case myVoicesTitle: return "Suara yang akrab, setiap saat.";
        case myVoicesSubtitle: return "Kloning instan zero-shot dari referensi · tanpa pelatihan.";
        case addVoiceButton: return "Tambah suara";
        case useInStudio: return "Gunakan di Studio";
        case transcriptAligned: return "Transkrip selaras";
        case sampleOnly: return "Hanya sampel";
        case optimalLength: return "Durasi optimal";
        case localEngineReady: return "Mesin lokal siap";
        case savedLocally: return "Tersimpan secara lokal";
        case queueIsClear: return "Antrean kosong";
        // Indonesian uses one word for the noun and the command, so this equals the text of
        // exports. A text can therefore not be mapped back to a single key.
        case exportAudio: return "Ekspor";
        case settingsTitle: return "Komputermu. Studiomu.";
        case settingsSubtitle: return "Pengaturan bawaan praktis untuk kerja offline.";
        case localEngine: return "Mesin lokal";
        case workspaceDiagnostics: return "Ruang Kerja & Diagnostik";
        case appearance: return "Tampilan";
        case language: return "Bahasa";
        case systemTheme: return "Otomatis";
        case lightTheme: return "Terang";
        case darkTheme: return "Gelap";
        // The names of English and Burmese stay in their own language and script, so someone who
        // cannot read Indonesian can still recognise them.
        case englishLang: return "English";
        case myanmarLang: return "မြန်မာစာ";
        case processing: return "Pemrosesan";
        case processingSubtitle:
            return "Offload ke GPU memerlukan GPU yang didukung; jika tidak, sintesis berjalan di CPU.";
        // Terang and Gelap repeat the texts of lightTheme and darkTheme, so the three change
        // together.
        case appearanceSubtitle: return "Pilih Terang, Gelap, atau ikuti tema sistem.";
        case chooseLanguage: return "Pilih Bahasa";
        case searchLanguages: return "Cari bahasa berdasarkan nama, negara, atau kode…";
        case popularLanguages: return "Populer (5 Teratas)";
        case allLanguagesTitle: return "Semua Bahasa";
        case moreLanguages: return "Bahasa Lainnya…";
        case close: return "Tutup";
        // The figure 30+ is plain text, not a computed count, and appears again in
        // languagePickerSubtitle; both need editing if it changes.
        case languageSubtitle: return "Pilih bahasa tampilan antarmuka dari 30+ bahasa yang didukung.";
        case openInStudio: return "Buka di Studio";
        case duplicateProject: return "Duplikat Proyek";
        case languagePickerSubtitle: return "Pilih dari 30+ bahasa yang didukung atau cari di bawah";
        case languageUpdateNotice: return "Antarmuka langsung berubah saat bahasa dipilih.";
        case noLanguagesMatch: return "Tidak ada bahasa yang cocok";
        case toggleTheme: return "Beralih Tema Terang / Gelap";
        // Null differs from an empty string: it lets a caller tell a key with no entry from one
        // whose text is blank.
        default: return nullptr;
    }
}

}  // namespace L10n::Tables
